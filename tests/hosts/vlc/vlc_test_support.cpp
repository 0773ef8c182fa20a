// SPDX-License-Identifier: MIT
// Test audio, libvlc runs and the pictures they write.
#include "vlc_test_support.h"

#include <gtest/gtest.h>
#include <vlc/vlc.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numbers>
#include <thread>

#include "hosts/common/area_scale.h"
#include "hosts/common/fire_picture.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/settings_file.h"
#include "hosts/common/smooth_scale.h"

namespace brandolis::vlc::testing {

// Turns generated audio into WAV files, plays them through libvlc and reads back what the player
// wrote. An Audio goes through writeWav to play, whose picture file readPictures parses into
// frames; firstDeparture compares such frames with ones drawn straight from the module. During a
// run, log lines and the end of the playlist arrive by callback in a LogSink and an EndWait on
// play's stack, each with its own mutex, so both must outlive the libvlc instance.
Scratch::Scratch() {
    std::string pattern = (fs::temp_directory_path() / "brandolis-vlc-test-XXXXXX").string();
    // mkdtemp writes the real name over the six X's, so it needs the string's own writable buffer,
    // and path_ is taken only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

Scratch::~Scratch() {
    // With an error_code, remove_all reports failure there and does not throw out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

namespace {

// Writes the low byte first whatever the machine's byte order, and drops bits above the sixteenth:
// 0x1234 becomes 34 12.
void put16(std::ofstream& out, uint32_t value) {
    const char bytes[] = {static_cast<char>(value), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}
void put32(std::ofstream& out, uint32_t value) {
    put16(out, value & 0xFFFFu);
    put16(out, value >> 16);
}

}  // namespace

void writeWav(const std::string& path, const Audio& audio) {
    std::ofstream out(path, std::ios::binary);
    // More than two channels use the extensible format, whose fmt chunk has 40 bytes where the
    // plain one has 16.
    const bool extensible = audio.channels > 2;
    const uint32_t bytes = static_cast<uint32_t>(audio.bits / 8);
    const uint32_t data = static_cast<uint32_t>(audio.samples.size()) * bytes;
    const uint32_t format = extensible ? 40 : 16;
    const uint32_t tag = audio.bits == 32 ? 3 : 1;
    out.write("RIFF", 4);
    // The RIFF size leaves out its own eight-byte header. One second of 48000 Hz mono at 16 bits
    // has 96000 bytes of data, so this is 4 + 8 + 16 + 8 + 96000 = 96036.
    put32(out, 4 + 8 + format + 8 + data);
    out.write("WAVEfmt ", 8);
    put32(out, format);
    put16(out, extensible ? 0xFFFE : tag);
    put16(out, static_cast<uint32_t>(audio.channels));
    put32(out, static_cast<uint32_t>(audio.rate));
    put32(out, static_cast<uint32_t>(audio.rate * audio.channels) * bytes);
    put16(out, static_cast<uint32_t>(audio.channels) * bytes);
    put16(out, static_cast<uint32_t>(audio.bits));
    if (extensible) {
        // The extension's length: two bytes of valid bits, four of channel mask and sixteen of
        // GUID. The GUID begins with the tag that 0xFFFE displaced above.
        put16(out, 22);
        put16(out, static_cast<uint32_t>(audio.bits));
        put32(out, audio.channels == 6 ? 0x3F : 0);  // FL FR FC LFE BL BR
        // The PCM or float subtype GUID.
        const unsigned char guid[16] = {
            static_cast<unsigned char>(tag), 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        out.write(reinterpret_cast<const char*>(guid), 16);
    }
    out.write("data", 4);
    put32(out, data);
    for (float sample : audio.samples) {
        // Clamping comes before the conversion, so a sample beyond full scale flattens at the
        // limit and cannot wrap round to the other sign.
        const float clamped = std::clamp(sample, -1.0f, 1.0f);
        if (audio.bits == 32) {
            uint32_t value;
            std::memcpy(&value, &clamped, 4);
            put32(out, value);
        } else if (audio.bits == 8) {
            // Eight-bit WAV is unsigned around 128: -1 is stored as 1, 0 as 128 and 1 as 255.
            out.put(static_cast<char>(std::lround(clamped * 127.0f) + 128));
        } else {
            const long full = audio.bits == 24 ? 8388607 : 32767;
            // Going through int32_t keeps the two's complement bits of negative samples. At 16
            // bits, -1 gives -32767, or 0xFFFF8001, of which 01 80 is written.
            const auto value = static_cast<uint32_t>(static_cast<int32_t>(std::lround(clamped * full)));
            put16(out, value & 0xFFFFu);
            if (audio.bits == 24) out.put(static_cast<char>(value >> 16));
        }
    }
}

// Walks the chunks, keeps the byte rate from fmt and divides the bytes after the data header by
// it. The fmt chunk must therefore come before data, or the result is 0; an unreadable file also
// gives 0.
double soundSeconds(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto read32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
               static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return 0;
    uint32_t bytesPerSecond = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = read32(at + 4);
        // The byte rate lies 8 bytes into the chunk's body, so 16 from its start, and reading it
        // needs 20 bytes in all.
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && at + 20 <= bytes.size()) bytesPerSecond = read32(at + 16);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            // What is there, whatever the header says.
            const size_t held = bytes.size() - at - 8;
            return bytesPerSecond == 0 ? 0 : static_cast<double>(held) / bytesPerSecond;
        }
        at += 8 + size;
    }
    return 0;
}

Audio silence(int32_t rate, int32_t channels, double seconds) {
    Audio audio{rate, channels, {}, 16};
    // Rounds to whole frames before multiplying by the channels, so no frame is left partial: 0.1
    // s of stereo at 44100 Hz is 4410 frames, 8820 samples.
    audio.samples.assign(static_cast<size_t>(std::llround(seconds * rate)) * static_cast<size_t>(channels), 0.0f);
    return audio;
}

Audio tone(int32_t rate, int32_t channels, double seconds, double decibels, double hertz) {
    Audio audio = silence(rate, channels, seconds);
    // 0 decibels gives an amplitude of 1, and -20 gives 0.1.
    const double amplitude = std::pow(10.0, decibels / 20.0);
    for (int64_t n = 0; n < audio.frames(); ++n)
        for (int32_t c = 0; c < channels; ++c)
            audio.samples[static_cast<size_t>(n * channels + c)] = static_cast<float>(
                amplitude * std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(n) / rate));
    return audio;
}

Audio clicks(int32_t rate, double seconds, const std::vector<double>& times, double length) {
    Audio audio = silence(rate, 1, seconds);
    // The fixed seed makes the noise the same on every run. It carries on from click to click, so
    // the bursts differ from one another.
    uint32_t random = 1;
    for (double time : times) {
        const int64_t first = std::llround(time * rate);
        const int64_t end = first + std::llround(length * rate);
        // A burst that runs past the end of the audio is cut there. Times must not be negative, as
        // the start is not checked.
        for (int64_t n = first; n < end && n < audio.frames(); ++n) {
            random = random * 1664525u + 1013904223u;
            // The top bit picks the sign, because the low bits of a generator that wraps at a
            // power of two repeat after short periods.
            audio.samples[static_cast<size_t>(n)] = (random >> 31) ? 1.0f : -1.0f;
        }
    }
    return audio;
}

Pictures readPictures(const std::string& path) {
    Pictures pictures;
    std::ifstream in(path, std::ios::binary);
    std::string header;
    if (!std::getline(in, header)) {
        ADD_FAILURE() << "no pictures in " << path;
        return pictures;
    }
    if (header.rfind("RV32 ", 0) != 0) {
        ADD_FAILURE() << "not RV32 pictures: " << header;
        return pictures;
    }
    std::sscanf(header.c_str(), "RV32 W%d H%d", &pictures.width, &pictures.height);
    const size_t pixels = static_cast<size_t>(pictures.width) * static_cast<size_t>(pictures.height);
    std::string marker;
    // The header line comes once, then each picture is a FRAME line followed by its raw pixels,
    // four bytes each: 76800 bytes at 160 by 120.
    while (std::getline(in, marker) && marker.rfind("FRAME", 0) == 0) {
        std::vector<uint32_t> frame(pixels);
        // A last picture cut short is left out, so every frame kept has the full size.
        if (!in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(pixels * 4))) break;
        pictures.frames.push_back(std::move(frame));
    }
    return pictures;
}

double brightness(const std::vector<uint32_t>& frame, size_t from) {
    double sum = 0;
    for (size_t i = from; i < frame.size(); ++i) {
        const uint32_t pixel = frame[i];
        // The top byte is ignored. 0x00102030 adds 16 + 32 + 48 = 96.
        sum += ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
    }
    return frame.size() <= from ? 0 : sum / static_cast<double>(frame.size() - from);
}

// The handles are held as void pointers and cast back here. Time, seek and pause act on the media
// player, stop and playAgain on the list player.
int64_t Control::timeMs() const { return libvlc_media_player_get_time(static_cast<libvlc_media_player_t*>(item)); }
void Control::seekMs(int64_t time) { libvlc_media_player_set_time(static_cast<libvlc_media_player_t*>(item), time); }
void Control::pause(bool on) { libvlc_media_player_set_pause(static_cast<libvlc_media_player_t*>(item), on ? 1 : 0); }
void Control::stop() { libvlc_media_list_player_stop(static_cast<libvlc_media_list_player_t*>(player)); }
void Control::playAgain() { libvlc_media_list_player_play(static_cast<libvlc_media_list_player_t*>(player)); }

bool Outcome::logged(const std::string& module, const std::string& part) const {
    // The colon keeps a module from matching a longer name that starts the same way, and must
    // agree with how collect builds its lines. The part is looked for in the whole line, module
    // name included.
    const std::string prefix = module + ": ";
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0 && line.find(part) != std::string::npos) return true;
    return false;
}

std::string modulePath() { return BRANDOLIS_MODULE_PATH; }

std::vector<std::string> Look::options() const {
    std::vector<std::string> options = {"--brandolis-width=" + std::to_string(width),
                                        "--brandolis-height=" + std::to_string(height),
                                        "--brandolis-scale=" + std::to_string(scale), "--brandolis-fps=30"};
    // One channel above zero sends all three, so red 10 alone gives 10,0,0; with all at zero the
    // option is left out.
    if (red != 0 || green != 0 || blue != 0)
        options.push_back("--brandolis-colour=" + std::to_string(red) + "," + std::to_string(green) + "," +
                          std::to_string(blue));
    return options;
}

std::vector<std::vector<uint32_t>> levelZeroFrames(size_t count, const Look& look) {
    const host::LoadedModule module = host::loadModule(modulePath());
    host::TemporarySettings settings;
    settings.apply(module, {look.red, look.green, look.blue});
    // One picture serves the whole loop, so the frames must be drawn in order from the first.
    host::FirePicture picture;
    const host::Levels zero{};
    const host::AreaSize area = host::moduleArea({look.width, look.height}, look.scale);
    std::vector<std::vector<uint32_t>> frames;
    for (size_t i = 0; i < count; ++i) {
        const std::vector<uint32_t>& drawn = host::drawFire(picture, module, zero, zero, area.width, area.height);
        std::vector<uint32_t> frame(static_cast<size_t>(look.width) * static_cast<size_t>(look.height));
        host::scaleSmoothly(drawn.data(), area.width, area.height, area.width, frame.data(), look.width, look.height,
                            look.width);
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Compares whole frames, so a difference in size counts as a departure as well as a difference in
// any pixel. No frames at all gives -1.
int firstDeparture(const std::vector<std::vector<uint32_t>>& frames, const Look& look) {
    const auto reference = levelZeroFrames(frames.size(), look);
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i] != reference[i]) return static_cast<int>(i);
    return -1;
}

Pictures playOne(const Scratch& scratch, const Audio& audio, const std::vector<std::string>& options,
                 Outcome* outcome) {
    writeWav(scratch / "in.wav", audio);
    PlayerRun run;
    run.media = {scratch / "in.wav"};
    run.options = options;
    run.pictures = scratch / "out.rv32";
    run.sound = scratch / "out.wav";
    Outcome played = play(run);
    // An expectation, not an assertion: after a failed run the caller still gets the log and
    // whatever pictures were written.
    EXPECT_TRUE(played.ended);
    if (outcome != nullptr) *outcome = std::move(played);
    return readPictures(run.pictures);
}

namespace {

// Filled by collect under the lock. play takes the lines without it, which is right only once the
// instance is released.
struct LogSink {
    std::mutex lock;
    std::vector<std::string> lines;
};

// libvlc may call this from several threads at once. The text is formatted in a local buffer, cut
// at 2047 characters, and the lock is held just to append it.
void collect(void* data, int, const libvlc_log_t* context, const char* format, va_list arguments) {
    auto* sink = static_cast<LogSink*>(data);
    const char* module = nullptr;
    const char* file = nullptr;
    unsigned line = 0;
    libvlc_log_get_context(context, &module, &file, &line);
    char text[2048];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::lock_guard<std::mutex> hold(sink->lock);
    sink->lines.push_back(std::string(module != nullptr ? module : "?") + ": " + text);
}

// ended is read and written under lock; changed wakes play before its 10 ms wait is over.
struct EndWait {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
};

void listEnded(const libvlc_event_t*, void* data) {
    auto* wait = static_cast<EndWait*>(data);
    std::lock_guard<std::mutex> hold(wait->lock);
    wait->ended = true;
    wait->changed.notify_all();
}

}  // namespace

// Builds the arguments, starts the playlist, waits for its end or the time bound, then takes
// everything down before handing over the log. If libvlc cannot start, the outcome is empty with
// ended false.
Outcome play(const PlayerRun& run) {
    // Set once, before any player starts: players may run side by side.
    static std::once_flag pluginPath;
    std::call_once(pluginPath, [] {
        // The installed plugin, for the install check; else the build's.
        const char* installed = std::getenv("BRANDOLIS_VLC_PLUGIN_DIR");
        setenv("VLC_PLUGIN_PATH", installed != nullptr ? installed : BRANDOLIS_VLC_PLUGIN_DIR, 1);
    });
    std::vector<std::string> arguments = {
        "--no-video-title-show", "--no-stats",   "--no-osd", "--audio-visual=brandolis", "--vout=yuv",
        "--yuv-chroma=RV32",     "--aout=afile", "-vv"};
    arguments.push_back("--yuv-file=" + run.pictures);
    arguments.push_back("--audiofile-file=" + run.sound);
    bool moduleNamed = false;
    for (const std::string& option : run.options) moduleNamed |= option.rfind("--brandolis-module=", 0) == 0;
    // This build's module is named unless the caller names one or wants the plugin's own choice.
    if (!moduleNamed && !run.defaultModule) arguments.push_back("--brandolis-module=" + modulePath());
    arguments.insert(arguments.end(), run.options.begin(), run.options.end());
    std::vector<const char*> argv;
    // These pointers go into the strings of arguments, which must not change from here until
    // libvlc_new has returned.
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());

    Outcome outcome;
    LogSink sink;
    libvlc_instance_t* vlc = libvlc_new(static_cast<int>(argv.size()), argv.data());
    if (vlc == nullptr) {
        ADD_FAILURE() << "libvlc_new failed";
        return outcome;
    }
    // Set after the instance exists, so messages from its creation are not in the log.
    libvlc_log_set(vlc, collect, &sink);
    libvlc_media_list_t* list = libvlc_media_list_new(vlc);
    for (const std::string& path : run.media) {
        libvlc_media_t* media = libvlc_media_new_path(vlc, path.c_str());
        libvlc_media_list_add_media(list, media);
        // The list keeps its own reference, so ours can go at once.
        libvlc_media_release(media);
    }
    libvlc_media_list_player_t* player = libvlc_media_list_player_new(vlc);
    libvlc_media_list_player_set_media_list(player, list);
    EndWait wait;
    // Attached before play starts, so that even a very short playlist cannot end unseen.
    libvlc_event_attach(libvlc_media_list_player_event_manager(player), libvlc_MediaListPlayerPlayed, listEnded, &wait);
    libvlc_media_list_player_play(player);
    Control control{player, libvlc_media_list_player_get_media_player(player)};
    // Bound by the audio's length many times over, on a loaded machine too.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    {
        std::unique_lock<std::mutex> hold(wait.lock);
        while (!wait.ended && std::chrono::steady_clock::now() < bound) {
            wait.changed.wait_for(hold, std::chrono::milliseconds(10));
            if (run.control && !wait.ended) {
                // The lock is let go while the caller's control runs: a stop or seek may wait on
                // VLC's threads, and listEnded needs this lock on one of them. ended is read again
                // once the lock is back.
                hold.unlock();
                run.control(control);
                hold.lock();
            }
        }
        outcome.ended = wait.ended;
    }
    libvlc_media_list_player_stop(player);
    // Asking the list player for its media player gave us a reference, which is released here.
    libvlc_media_player_release(static_cast<libvlc_media_player_t*>(control.item));
    libvlc_media_list_player_release(player);
    libvlc_media_list_release(list);
    // Must come before the lines are moved and before sink and wait leave the stack, since the
    // callbacks hold pointers to both.
    libvlc_release(vlc);
    outcome.log = std::move(sink.lines);
    // What VLC said, for a failing test's reader.
    if (std::getenv("BRANDOLIS_VLC_TEST_LOG") != nullptr)
        for (const std::string& line : outcome.log) std::fprintf(stderr, "%s\n", line.c_str());
    return outcome;
}

}  // namespace brandolis::vlc::testing
