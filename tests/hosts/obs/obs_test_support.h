// SPDX-License-Identifier: MIT
// What the OBS source's tests share: OBS's core started once per test program
// with the stock plugins and ours, tunes played through Media Sources, and
// recorders of what our source draws and of the program's video.
#pragma once

#include <obs.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "hosts/common/frame_data.h"

namespace brandolis::obs::testing {

inline constexpr uint32_t kCanvasWidth = 320;
inline constexpr uint32_t kCanvasHeight = 240;
inline constexpr int32_t kFps = 60;
inline constexpr int32_t kSampleRate = 48000;

// A scratch directory of the test program's own.
const std::string& scratchDir();

// Messages OBS logged since the program started.
std::vector<std::string> loggedMessages();

// A stereo WAV file of 16-bit samples (interleaved floats, full scale ±1).
std::string writeWav(const std::string& name, const std::vector<float>& interleaved);

// Noise whose loudness follows the seconds: amplitude(t) for t in seconds.
std::vector<float> noise(double seconds, double (*amplitude)(double), uint32_t seed = 1);

// A Media Source playing file in a loop, named name.
obs_source_t* playTune(const std::string& name, const std::string& file);

// A "Brandolis fire" source with settings applied over its defaults.
obs_source_t* createFire(const std::string& name, obs_data_t* settings);

// Sets the settings of source from a few keys: ints, bools and strings.
struct Setting {
    const char* key;
    enum { Number, Flag, Text } type;
    long long number;
    const char* text;
};
void update(obs_source_t* source, std::initializer_list<Setting> settings);
obs_data_t* settingsOf(std::initializer_list<Setting> settings);

// One frame our source announced.
struct DrawnFrame {
    int64_t frame = 0;
    uint64_t time = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> picture;  // 0xAARRGGBB
    host::Levels first{};
    host::Levels second{};
    int64_t centre = 0;
    uint64_t runStamp = 0;
    bool complete = false;
    bool early = false;
    int32_t channels = 0;
};

// Everything a fire source draws from now on.
class FrameRecorder {
public:
    explicit FrameRecorder(obs_source_t* fire);
    ~FrameRecorder();
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    // Waits until count more frames than now were drawn (false after the
    // timeout), and returns those frames.
    std::vector<DrawnFrame> next(size_t count, std::chrono::seconds timeout = std::chrono::seconds(20));
    // Frames drawn so far.
    size_t size();
    // Waits until a frame satisfies pred, up to timeout; returns whether one did.
    template <typename Pred>
    bool waitFor(Pred pred, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        size_t seen = 0;
        return changed_.wait_for(lock, timeout, [&] {
            for (; seen < frames_.size(); ++seen)
                if (pred(frames_[seen])) return true;
            return false;
        });
    }
    std::vector<DrawnFrame> all();

private:
    static void onFrame(void* param, calldata_t* data);
    obs_source_t* fire_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DrawnFrame> frames_;
};

// The audio a source hands out, as its capture callbacks see it.
class AudioLog {
public:
    explicit AudioLog(obs_source_t* source);
    ~AudioLog();
    struct Packet {
        uint64_t stamp;
        std::vector<float> left;
        std::vector<float> right;
    };
    std::vector<Packet> packets();

private:
    static void onAudio(void* param, obs_source_t*, const audio_data* audio, bool muted);
    obs_source_t* source_;
    std::mutex mutex_;
    std::vector<Packet> packets_;
};

// The program's video frames (BGRA, the canvas's size).
class ProgramVideo {
public:
    ProgramVideo();
    ~ProgramVideo();
    // The frame after count more have come.
    std::vector<uint32_t> after(int count);

private:
    static void onFrame(void* param, video_data* frame);
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t count_ = 0;
    std::vector<uint32_t> last_;
};

// The source drawn alone over a background of one colour (0xAARRGGBB), as
// OBS's properties window and projectors draw a source: BGRA words, the
// source's own size, its rows from the top.
std::vector<uint32_t> drawnAlone(obs_source_t* source, uint32_t background);

// The module's own frames for levels all 0 at a size, from a fresh private
// copy of the module of this build.
std::vector<std::vector<uint32_t>> levelZeroFrames(int32_t width, int32_t height, int32_t count);

// The brightest channel of a pixel, and its average over a picture's rows
// [fromRow, toRow).
uint32_t brightness(uint32_t pixel);
double meanBrightness(const std::vector<uint32_t>& picture, int32_t width, int32_t fromRow, int32_t toRow);

// Releases a source at the end of a scope.
struct SourceRef {
    obs_source_t* source;
    explicit SourceRef(obs_source_t* s) : source(s) {}
    ~SourceRef() { release(); }
    void release() {
        if (source != nullptr) obs_source_release(source);
        source = nullptr;
    }
    operator obs_source_t*() const { return source; }
    SourceRef(const SourceRef&) = delete;
    SourceRef& operator=(const SourceRef&) = delete;
};

}  // namespace brandolis::obs::testing
