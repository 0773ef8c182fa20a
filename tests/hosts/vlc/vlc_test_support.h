// SPDX-License-Identifier: MIT
// What the VLC tests share: test audio written as WAV files, a libvlc player
// with the fire as its visualisation writing pictures and sound to files (no
// display, no sound card), VLC's log, and the pictures read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brandolis::vlc::testing {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Interleaved samples at full scale ±1, written as WAV (with the channel
// mask of 5.1 for six channels).
struct Audio {
    int32_t rate = 48000;
    int32_t channels = 1;
    std::vector<float> samples;
    // How writeWav stores the samples: 8 (unsigned), 16 or 24-bit PCM, or 32
    // for float.
    int32_t bits = 16;

    int64_t frames() const { return static_cast<int64_t>(samples.size()) / channels; }
};
void writeWav(const std::string& path, const Audio& audio);

Audio silence(int32_t rate, int32_t channels, double seconds);
// A sine on every channel at decibels below full scale.
Audio tone(int32_t rate, int32_t channels, double seconds, double decibels, double hertz);
// Silence with a full-scale burst of noise length seconds long at each of the
// times.
Audio clicks(int32_t rate, double seconds, const std::vector<double>& times, double length);

// The seconds of sound in a WAV file VLC's afile output wrote; 0 for none.
double soundSeconds(const std::string& path);

// The pictures VLC's yuv output wrote: RV32 frames (0x00RRGGBB) of one size.
struct Pictures {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::vector<uint32_t>> frames;
};
// Reads the file of --yuv-file in VLC's RV32 form; a gtest failure for
// anything else.
Pictures readPictures(const std::string& path);
// The mean of red + green + blue over a frame from pixel from on, 0 to 765.
double brightness(const std::vector<uint32_t>& frame, size_t from = 0);

// One run of libvlc with the plugin of this build and the fire as its
// visualisation; options are extra VLC arguments (--brandolis-…).
struct PlayerRun {
    std::vector<std::string> media;    // played in order, as a playlist
    std::vector<std::string> options;  // VLC's command-line options
    std::string pictures;              // --yuv-file
    std::string sound;                 // --audiofile-file
    // Called every 10 ms while the player plays, with the time of the
    // current item in ms; for seeks and pauses.
    std::function<void(struct Control&)> control;
    // The module the plugin finds by itself rather than this build's, named.
    bool defaultModule = false;
};

struct Control {
    void* player;  // libvlc_media_list_player_t
    void* item;    // libvlc_media_player_t
    int64_t timeMs() const;
    void seekMs(int64_t time);
    void pause(bool on);
    // The list player's stop, and play from the start of the playlist again.
    void stop();
    void playAgain();
};

struct Outcome {
    std::vector<std::string> log;  // "module: message", every level
    bool ended = false;            // the playlist played to its end within the bound
    bool logged(const std::string& module, const std::string& part) const;
};

Outcome play(const PlayerRun& run);

// The module of this build.
std::string modulePath();

// How a run asks the fire to look.
struct Look {
    int32_t width = 160;
    int32_t height = 120;
    int32_t scale = 1;
    uint32_t red = 0, green = 0, blue = 0;  // 0,0,0: the fire's own colours

    std::vector<std::string> options() const;  // the --brandolis-… that ask for it
};

// The first count frames the module of this build draws at level 0 for a
// look, drawn directly and scaled as the plugin scales them.
std::vector<std::vector<uint32_t>> levelZeroFrames(size_t count, const Look& look);

// The first of frames that is not the module's level-0 frame for look; -1 if
// none is.
int firstDeparture(const std::vector<std::vector<uint32_t>>& frames, const Look& look);

// Plays one file of audio with options; the pictures it wrote. A gtest
// failure if the player does not reach the end.
Pictures playOne(const Scratch& scratch, const Audio& audio, const std::vector<std::string>& options,
                 Outcome* outcome = nullptr);

}  // namespace brandolis::vlc::testing
