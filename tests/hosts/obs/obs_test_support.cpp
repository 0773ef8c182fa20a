// SPDX-License-Identifier: MIT
// OBS's core for the tests: started headless on the display the test runs
// under, the stock plugins loaded from their installed places and ours from
// this build; and the recorders the tests read.
#include "obs_test_support.h"

#include <X11/Xlib.h>
#include <obs-nix-platform.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "hosts/common/module_loader.h"
#include "hosts/common/settings_file.h"

namespace brandolis::obs::testing {

namespace fs = std::filesystem;

namespace {

// Guards logLines: OBS can log from threads of its own while a test reads the messages.
std::mutex logMutex;
std::vector<std::string> logLines;

// Keeps every message for loggedMessages() but echoes few of them. OBS's levels grow as severity
// falls, so level <= LOG_WARNING means warnings and errors; our own lines pass at whatever level.
// A message longer than 4095 characters is cut by the buffer.
void logHandler(int level, const char* format, va_list args, void*) {
    char line[4096];
    std::vsnprintf(line, sizeof line, format, args);
    {
        // The lock ends before the write to stderr, so a slow terminal doesn't hold up other
        // threads that log.
        std::lock_guard lock(logMutex);
        logLines.emplace_back(line);
    }
    if (level <= LOG_WARNING || std::strstr(line, "[brandolis]") != nullptr) std::fprintf(stderr, "obs: %s\n", line);
}

// Ends the whole program on failure, since no test means anything without its plugins. The number
// printed is the result of opening the file: MODULE_SUCCESS there means that the module opened but
// its initialisation refused.
void loadPlugin(const std::string& file, const std::string& data) {
    obs_module_t* module = nullptr;
    const int opened = obs_open_module(&module, file.c_str(), data.c_str());
    if (opened != MODULE_SUCCESS || !obs_init_module(module)) {
        std::fprintf(stderr, "cannot load the OBS plugin %s (%d)\n", file.c_str(), opened);
        std::exit(1);
    }
}

// Runs once around all the tests of the program. A failed ASSERT only leaves SetUp(); googletest
// then skips the tests but still calls TearDown(), which must therefore cope with a start that
// stopped halfway.
class ObsCore : public ::testing::Environment {
public:
    void SetUp() override {
        // Comes first so that the messages of OBS's own start are recorded too.
        base_set_log_handler(logHandler, nullptr);
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "no X display: run the tests under tests/hosts/obs/under_xvfb.sh";
        // The platform and its display have to be set before obs_startup(), which reads them.
        obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
        obs_set_nix_platform_display(display_);
        ASSERT_TRUE(obs_startup("en-US", nullptr, nullptr));
        obs_video_info video{};
        video.graphics_module = "libobs-opengl";
        video.fps_num = kFps;
        video.fps_den = 1;
        // Output and canvas have the same size, so OBS scales nothing and program pixels can be
        // compared one for one.
        video.base_width = video.output_width = kCanvasWidth;
        video.base_height = video.output_height = kCanvasHeight;
        video.output_format = VIDEO_FORMAT_BGRA;
        video.colorspace = VIDEO_CS_SRGB;
        video.range = VIDEO_RANGE_FULL;
        video.scale_type = OBS_SCALE_BILINEAR;
        // Video and audio are up before any plugin loads, so that a module finds both when it
        // initialises.
        ASSERT_EQ(obs_reset_video(&video), OBS_VIDEO_SUCCESS);
        obs_audio_info audio{kSampleRate, SPEAKERS_STEREO};
        ASSERT_TRUE(obs_reset_audio(&audio));
        const std::string stock = OBS_STOCK_PLUGIN_DIR;
        const std::string stockData = OBS_STOCK_DATA_DIR;
        loadPlugin(stock + "/obs-ffmpeg.so", stockData + "/obs-ffmpeg");
        loadPlugin(stock + "/image-source.so", stockData + "/image-source");
        // The install-tree check runs the tests against an installed plugin.
        const char* plugin = std::getenv("BRANDOLIS_OBS_TEST_PLUGIN");
        const char* data = std::getenv("BRANDOLIS_OBS_TEST_DATA");
        loadPlugin(plugin ? plugin : BRANDOLIS_OBS_PLUGIN, data ? data : BRANDOLIS_OBS_DATA);
    }
    void TearDown() override {
        // OBS goes down before the display is closed, because it draws through that connection
        // until then.
        obs_shutdown();
        if (display_ != nullptr) XCloseDisplay(display_);
        std::error_code ignored;
        // Removes the directory with all the tunes written into it. If no test has asked for it,
        // this call makes it first and removes it empty.
        fs::remove_all(scratchDir(), ignored);
    }

private:
    Display* display_ = nullptr;
};

}  // namespace

const std::string& scratchDir() {
    // Made on the first call and the same from then on; the initialisation of a local static is
    // safe across threads. mkdtemp() replaces the X's in place, so the string it wrote to is the
    // path returned.
    static const std::string dir = [] {
        std::string pattern = (fs::temp_directory_path() / "brandolis-obs-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    return dir;
}

// Returns a copy made under the lock, so the caller can walk it while OBS goes on logging.
std::vector<std::string> loggedMessages() {
    std::lock_guard lock(logMutex);
    return logLines;
}

std::string writeWav(const std::string& name, const std::vector<float>& interleaved) {
    const std::string path = scratchDir() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    // Numbers go out in the machine's byte order, which matches WAV's little-endian fields only on
    // a little-endian machine.
    auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // Two bytes for each float, both channels counted: one second is 96000 floats, so 192000 bytes
    // of data and a RIFF size of 192036.
    const auto bytes = static_cast<uint32_t>(interleaved.size() * 2);
    out.write("RIFF", 4);
    put32(36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);  // PCM
    put16(2);
    put32(kSampleRate);
    // Bytes per second: a stereo frame of two 16-bit samples takes 4 bytes, so 192000.
    put32(kSampleRate * 4);
    put16(4);
    put16(16);
    out.write("data", 4);
    put32(bytes);
    for (float sample : interleaved) {
        // Clamped first, since a value beyond full scale would wrap round in 16 bits. 0.5 becomes
        // 16384 (16383.5 rounded away from zero), and -1 becomes -32767, so both signs scale
        // alike.
        const auto value = static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        put16(static_cast<uint16_t>(value));
    }
    return path;
}

// The same seed gives the same noise. Half a second makes 24000 frames, so 48000 floats; each
// channel draws its own random value, but both share the frame's amplitude.
std::vector<float> noise(double seconds, double (*amplitude)(double), uint32_t seed) {
    const auto frames = static_cast<int64_t>(seconds * kSampleRate);
    std::vector<float> out;
    out.reserve(static_cast<size_t>(frames) * 2);
    uint32_t state = seed;
    // A xorshift generator scaled to -1..1. Its state must not start at 0: it would stay there,
    // and each value would be -1.
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 4294967296.0f * 2.0f - 1.0f;
    };
    for (int64_t n = 0; n < frames; ++n) {
        const auto a = static_cast<float>(amplitude(static_cast<double>(n) / kSampleRate));
        out.push_back(a * next());
        out.push_back(a * next());
    }
    return out;
}

obs_source_t* playTune(const std::string& name, const std::string& file) {
    obs_data_t* settings = obs_data_create();
    obs_data_set_bool(settings, "is_local_file", true);
    obs_data_set_string(settings, "local_file", file.c_str());
    // With the three flags below, the tune keeps sounding however long a test takes and whether or
    // not the source is active.
    obs_data_set_bool(settings, "looping", true);
    obs_data_set_bool(settings, "restart_on_activate", false);
    obs_data_set_bool(settings, "close_when_inactive", false);
    obs_source_t* source = obs_source_create("ffmpeg_source", name.c_str(), settings, nullptr);
    // Gives up only our reference to the settings. The source returned is the caller's to release,
    // with a SourceRef for instance.
    obs_data_release(settings);
    return source;
}

// The caller owns the result and must release it or pass it to createFire(). Only the member that
// fits the type is read, and a key given twice keeps its last value.
obs_data_t* settingsOf(std::initializer_list<Setting> settings) {
    obs_data_t* data = obs_data_create();
    for (const Setting& s : settings) {
        switch (s.type) {
            case Setting::Number: obs_data_set_int(data, s.key, s.number); break;
            case Setting::Flag: obs_data_set_bool(data, s.key, s.number != 0); break;
            case Setting::Text: obs_data_set_string(data, s.key, s.text); break;
        }
    }
    return data;
}

// Takes over the caller's reference to settings, which must not be used after the call.
obs_source_t* createFire(const std::string& name, obs_data_t* settings) {
    obs_source_t* fire = obs_source_create("brandolis_fire", name.c_str(), settings, nullptr);
    obs_data_release(settings);
    return fire;
}

void update(obs_source_t* source, std::initializer_list<Setting> settings) {
    // libobs stores a video source's new settings on the calling thread and
    // hands them to the source on the video thread, ordered by atomics of its
    // own that ThreadSanitizer cannot see in an uninstrumented libobs. The
    // change is made on the video thread, so that what it watches is our code.
    struct Change {
        obs_source_t* source;
        obs_data_t* data;
    } change{source, settingsOf(settings)};
    // The last argument makes the call wait until the task has run. That keeps change, which lives
    // on this stack, valid for the task, and lets the settings be released right after.
    obs_queue_task(
        OBS_TASK_GRAPHICS,
        [](void* param) {
            auto* c = static_cast<Change*>(param);
            obs_source_update(c->source, c->data);
        },
        &change, true);
    obs_data_release(change.data);
}

// Holds no reference to the source, so the source must outlive the recorder.
FrameRecorder::FrameRecorder(obs_source_t* fire) : fire_(fire) {
    signal_handler_connect(obs_source_get_signal_handler(fire_), "frame_drawn", onFrame, this);
}

// Name, callback and pointer must equal those of the connection, or the signal would go on calling
// a recorder that is gone.
FrameRecorder::~FrameRecorder() {
    signal_handler_disconnect(obs_source_get_signal_handler(fire_), "frame_drawn", onFrame, this);
}

void FrameRecorder::onFrame(void* param, calldata_t* data) {
    auto& self = *static_cast<FrameRecorder*>(param);
    DrawnFrame frame;
    frame.frame = calldata_int(data, "frame");
    frame.time = static_cast<uint64_t>(calldata_int(data, "time"));
    frame.width = static_cast<int32_t>(calldata_int(data, "width"));
    frame.height = static_cast<int32_t>(calldata_int(data, "height"));
    const auto* picture = static_cast<const uint32_t*>(calldata_ptr(data, "picture"));
    // The picture is read as rows without padding, width times height words. Everything is copied
    // before the lock is taken, so a test reading the frames is held up only for the move below.
    frame.picture.assign(picture, picture + static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    std::memcpy(frame.first.data(), calldata_ptr(data, "first_levels"), frame.first.size());
    std::memcpy(frame.second.data(), calldata_ptr(data, "second_levels"), frame.second.size());
    frame.centre = calldata_int(data, "centre");
    frame.runStamp = static_cast<uint64_t>(calldata_int(data, "run_stamp"));
    frame.complete = calldata_bool(data, "complete");
    frame.early = calldata_bool(data, "early");
    frame.channels = static_cast<int32_t>(calldata_int(data, "channels"));
    std::lock_guard lock(self.mutex_);
    self.frames_.push_back(std::move(frame));
    self.changed_.notify_all();
}

// Counts from the frames held at the call: with 100 recorded and count 5 it waits for 105 and
// returns those from index 100 on. More may come back if several arrive before it wakes, and fewer
// after a timeout, so the caller has to check the size.
std::vector<DrawnFrame> FrameRecorder::next(size_t count, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    const size_t from = frames_.size();
    changed_.wait_for(lock, timeout, [&] { return frames_.size() >= from + count; });
    return {frames_.begin() + static_cast<std::ptrdiff_t>(from), frames_.end()};
}

size_t FrameRecorder::size() {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

std::vector<DrawnFrame> FrameRecorder::all() {
    std::lock_guard lock(mutex_);
    return frames_;
}

AudioLog::AudioLog(obs_source_t* source) : source_(source) {
    obs_source_add_audio_capture_callback(source_, onAudio, this);
}

AudioLog::~AudioLog() { obs_source_remove_audio_capture_callback(source_, onAudio, this); }

// Reads two planes of floats, which relies on the stereo layout set in SetUp(). The samples are
// copied, as the buffers belong to OBS, and the muted flag is ignored.
void AudioLog::onAudio(void* param, obs_source_t*, const audio_data* audio, bool) {
    auto& self = *static_cast<AudioLog*>(param);
    Packet packet{audio->timestamp, {}, {}};
    const auto* left = reinterpret_cast<const float*>(audio->data[0]);
    const auto* right = reinterpret_cast<const float*>(audio->data[1]);
    packet.left.assign(left, left + audio->frames);
    packet.right.assign(right, right + audio->frames);
    std::lock_guard lock(self.mutex_);
    self.packets_.push_back(std::move(packet));
}

std::vector<AudioLog::Packet> AudioLog::packets() {
    std::lock_guard lock(mutex_);
    return packets_;
}

// Asks for the canvas's own size and full-range BGRA, so the callback gets whole 32-bit pixels
// that onFrame() can copy as they are.
ProgramVideo::ProgramVideo() {
    video_scale_info scale{};
    scale.format = VIDEO_FORMAT_BGRA;
    scale.width = kCanvasWidth;
    scale.height = kCanvasHeight;
    scale.range = VIDEO_RANGE_FULL;
    scale.colorspace = VIDEO_CS_SRGB;
    obs_add_raw_video_callback(&scale, onFrame, this);
}

ProgramVideo::~ProgramVideo() { obs_remove_raw_video_callback(onFrame, this); }

void ProgramVideo::onFrame(void* param, video_data* frame) {
    auto& self = *static_cast<ProgramVideo*>(param);
    std::lock_guard lock(self.mutex_);
    self.last_.resize(size_t{kCanvasWidth} * kCanvasHeight);
    // Copied row by row, because a row of the frame may be padded beyond the 1280 bytes its 320
    // pixels need.
    for (uint32_t row = 0; row < kCanvasHeight; ++row)
        std::memcpy(self.last_.data() + size_t{row} * kCanvasWidth, frame->data[0] + size_t{row} * frame->linesize[0],
                    size_t{kCanvasWidth} * 4);
    ++self.count_;
    self.changed_.notify_all();
}

std::vector<uint32_t> ProgramVideo::after(int count) {
    std::unique_lock lock(mutex_);
    // Waits for new frames, so a picture from before the call can't satisfy it. The result is the
    // latest frame at waking, possibly later than the target; after 20 seconds it is whatever came
    // last, or empty if nothing did.
    const int64_t target = count_ + count;
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return count_ >= target; });
    return last_;
}

// Drawing has to happen inside the graphics context, so the job runs on the video thread while
// this one waits for it. The pixels stay empty if the target can't be drawn to or the copy can't
// be mapped.
std::vector<uint32_t> drawnAlone(obs_source_t* source, uint32_t background) {
    struct Job {
        obs_source_t* source;
        uint32_t background;
        std::vector<uint32_t> pixels;
    } job{source, background, {}};
    obs_queue_task(
        OBS_TASK_GRAPHICS,
        [](void* param) {
            auto& job = *static_cast<Job*>(param);
            const uint32_t width = obs_source_get_width(job.source);
            const uint32_t height = obs_source_get_height(job.source);
            obs_enter_graphics();
            gs_texrender_t* target = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
            if (gs_texrender_begin(target, width, height)) {
                vec4 colour;
                // Unpacks 0xAARRGGBB into red, green, blue, alpha from 0 to 1: 0xFF204060 gives
                // 32, 64, 96 and 255, each over 255.
                vec4_set(&colour, static_cast<float>((job.background >> 16) & 0xFF) / 255.0f,
                         static_cast<float>((job.background >> 8) & 0xFF) / 255.0f,
                         static_cast<float>(job.background & 0xFF) / 255.0f,
                         static_cast<float>(job.background >> 24) / 255.0f);
                gs_clear(GS_CLEAR_COLOR, &colour, 0.0f, 0);
                // One unit is one pixel, so the source fills the target exactly.
                gs_ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -100.0f, 100.0f);
                obs_source_video_render(job.source);
                gs_texrender_end(target);
                // A texture can't be read by the processor directly; the staging surface is a copy
                // that can be mapped. Its rows may be padded too, hence linesize.
                gs_stagesurf_t* stage = gs_stagesurface_create(width, height, GS_BGRA);
                gs_stage_texture(stage, gs_texrender_get_texture(target));
                uint8_t* data = nullptr;
                uint32_t linesize = 0;
                if (gs_stagesurface_map(stage, &data, &linesize)) {
                    job.pixels.resize(size_t{width} * height);
                    for (uint32_t row = 0; row < height; ++row)
                        std::memcpy(job.pixels.data() + size_t{row} * width, data + size_t{row} * linesize,
                                    size_t{width} * 4);
                    gs_stagesurface_unmap(stage);
                }
                gs_stagesurface_destroy(stage);
            }
            gs_texrender_destroy(target);
            obs_leave_graphics();
        },
        &job, true);
    return job.pixels;
}

std::vector<std::vector<uint32_t>> levelZeroFrames(int32_t width, int32_t height, int32_t count) {
    const host::LoadedModule module = host::loadPrivateModule(BRANDOLIS_PLUGIN_PATH);
    // As the source does: the default colours loaded, the sequence restarted.
    host::TemporarySettings settings;
    settings.apply(module, host::Colour{0, 0, 0});
    module.record->start();
    host::FrameData data;
    std::vector<uint32_t> picture(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    std::vector<std::vector<uint32_t>> frames;
    for (int32_t k = 0; k < count; ++k) {
        module.record->drawFrame(picture.data(), width, height, width, data.data());
        // Stores a copy, since the one buffer is drawn into again for the next frame.
        frames.push_back(picture);
    }
    return frames;
}

// Alpha is left out: 0xFF102030 gives 0x30, so 48.
uint32_t brightness(uint32_t pixel) { return std::max({pixel & 0xFFu, (pixel >> 8) & 0xFFu, (pixel >> 16) & 0xFFu}); }

// toRow must be greater than fromRow, since the sum is divided by the number of pixels in those
// rows.
double meanBrightness(const std::vector<uint32_t>& picture, int32_t width, int32_t fromRow, int32_t toRow) {
    double sum = 0;
    for (int32_t row = fromRow; row < toRow; ++row)
        for (int32_t x = 0; x < width; ++x) sum += brightness(picture[static_cast<size_t>(row) * width + x]);
    return sum / (static_cast<double>(toRow - fromRow) * width);
}

}  // namespace brandolis::obs::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new brandolis::obs::testing::ObsCore);
    // The environment added above is set up in here, before the first test, and googletest owns
    // and deletes it.
    return RUN_ALL_TESTS();
}
