// SPDX-License-Identifier: MIT
// CPU time per video frame of the "Brandolis fire" source in OBS's core at
// 1920x1080, at scale 1 and at the default scale, beside OBS's own Color
// Source and an empty scene, all in one run. The process's CPU time over a
// few seconds of frames is divided by the frames drawn, and so is that of
// OBS's graphics thread alone, where sources tick and render (Mesa's software
// rasteriser draws in threads of its own); the empty scene's figures (the
// core, the program's frames, the tune decoding) are the floor the others
// are read against. Run by bench/obs_source.sh.
#include <X11/Xlib.h>
#include <obs-nix-platform.h>
#include <obs.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr int kFps = 60;

std::atomic<int64_t> programFrames{0};

void countFrame(void*, video_data*) { ++programFrames; }

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU time of the threads whose name starts with prefix, from /proc.
double threadCpuSeconds(const char* prefix) {
    double total = 0;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind(prefix, 0) != 0) continue;
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The fields after the name in parentheses: utime and stime are the 12th and 13th.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 1; i <= 13 && fields >> field; ++i) {
            if (i == 12) utime = std::stod(field);
            if (i == 13) stime = std::stod(field);
        }
        total += (utime + stime) / static_cast<double>(ticks);
    }
    return total;
}

struct Figures {
    double process;   // ms per frame, the whole process
    double graphics;  // ms per frame, OBS's graphics thread, where sources tick and render
};

void quietLog(int, const char*, va_list, void*) {}

bool load(const std::string& file, const std::string& data) {
    obs_module_t* module = nullptr;
    return obs_open_module(&module, file.c_str(), data.c_str()) == MODULE_SUCCESS && obs_init_module(module);
}

// CPU milliseconds per frame with source (or nothing) as the program.
Figures measure(obs_source_t* source, double seconds) {
    obs_scene_t* scene = obs_scene_create("bench");
    if (source != nullptr) obs_scene_add(scene, source);
    obs_set_output_source(0, obs_scene_get_source(scene));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // settle
    const double cpuBefore = cpuSeconds();
    const double graphicsBefore = threadCpuSeconds("libobs: graphic");
    const int64_t framesBefore = programFrames;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = cpuSeconds() - cpuBefore;
    const double graphics = threadCpuSeconds("libobs: graphic") - graphicsBefore;
    const auto frames = static_cast<double>(programFrames - framesBefore);
    obs_set_output_source(0, nullptr);
    obs_scene_release(scene);
    if (frames <= 0) return {0, 0};
    return {cpu * 1000.0 / frames, graphics * 1000.0 / frames};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s PLUGIN DATA STOCK_PLUGIN_DIR STOCK_DATA_DIR WAV\n", argv[0]);
        return 2;
    }
    const std::string stock = argv[3];
    const std::string stockData = argv[4];
    base_set_log_handler(quietLog, nullptr);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(display);
    if (!obs_startup("en-US", nullptr, nullptr)) return 1;
    obs_video_info video{};
    video.graphics_module = "libobs-opengl";
    video.fps_num = kFps;
    video.fps_den = 1;
    video.base_width = video.output_width = kWidth;
    video.base_height = video.output_height = kHeight;
    video.output_format = VIDEO_FORMAT_NV12;
    video.colorspace = VIDEO_CS_709;
    video.range = VIDEO_RANGE_PARTIAL;
    video.scale_type = OBS_SCALE_BILINEAR;
    obs_audio_info audio{48000, SPEAKERS_STEREO};
    if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS || !obs_reset_audio(&audio)) return 1;
    if (!load(stock + "/obs-ffmpeg.so", stockData + "/obs-ffmpeg") ||
        !load(stock + "/image-source.so", stockData + "/image-source") || !load(argv[1], argv[2])) {
        std::fprintf(stderr, "cannot load the plugins\n");
        return 1;
    }
    video_scale_info scale{};
    scale.format = VIDEO_FORMAT_NV12;
    scale.width = kWidth;
    scale.height = kHeight;
    scale.range = VIDEO_RANGE_PARTIAL;
    scale.colorspace = VIDEO_CS_709;
    obs_add_raw_video_callback(&scale, countFrame, nullptr);

    obs_data_t* tuneSettings = obs_data_create();
    obs_data_set_bool(tuneSettings, "is_local_file", true);
    obs_data_set_string(tuneSettings, "local_file", argv[5]);
    obs_data_set_bool(tuneSettings, "looping", true);
    obs_source_t* tune = obs_source_create("ffmpeg_source", "bench tune", tuneSettings, nullptr);
    obs_data_release(tuneSettings);

    obs_data_t* colourSettings = obs_data_create();
    obs_data_set_int(colourSettings, "width", kWidth);
    obs_data_set_int(colourSettings, "height", kHeight);
    obs_source_t* colour = obs_source_create("color_source_v3", "bench colour", colourSettings, nullptr);
    obs_data_release(colourSettings);

    auto fire = [&](int scaleSetting) {
        obs_data_t* settings = obs_data_create();
        obs_data_set_string(settings, "audio_source", "bench tune");
        obs_data_set_int(settings, "width", kWidth);
        obs_data_set_int(settings, "height", kHeight);
        obs_data_set_int(settings, "scale", scaleSetting);
        obs_source_t* source = obs_source_create("brandolis_fire", "bench fire", settings, nullptr);
        obs_data_release(settings);
        return source;
    };

    const double seconds = 4.0;
    std::printf("CPU time per frame at %ux%u, %d fps (the whole process, median of 3 runs of %.0f s)\n", kWidth,
                kHeight, kFps, seconds);
    struct Row {
        const char* name;
        Figures runs[3];
    } rows[4] = {{"empty scene", {}}, {"Color Source", {}}, {"fire, scale 1", {}}, {"fire, default scale (1/6)", {}}};
    for (int run = 0; run < 3; ++run) {
        rows[0].runs[run] = measure(nullptr, seconds);
        rows[1].runs[run] = measure(colour, seconds);
        // A source that exists is ticked whether shown or not: one at a time.
        obs_source_t* full = fire(1);
        rows[2].runs[run] = measure(full, seconds);
        obs_source_release(full);
        obs_source_t* scaled = fire(0);
        rows[3].runs[run] = measure(scaled, seconds);
        obs_source_release(scaled);
    }
    auto median = [](const Figures* v, double Figures::*field) {
        const double a = v[0].*field, b = v[1].*field, c = v[2].*field;
        return std::max(std::min(a, b), std::min(std::max(a, b), c));
    };
    const double floor = median(rows[0].runs, &Figures::process);
    const double graphicsFloor = median(rows[0].runs, &Figures::graphics);
    std::printf("  %-28s %10s %10s %16s %10s\n", "", "process", "over empty", "graphics thread", "over empty");
    for (const Row& row : rows) {
        const double m = median(row.runs, &Figures::process);
        const double g = median(row.runs, &Figures::graphics);
        std::printf("  %-28s %7.3f ms %+7.3f ms %13.3f ms %+7.3f ms\n", row.name, m, m - floor, g, g - graphicsFloor);
    }
    obs_remove_raw_video_callback(countFrame, nullptr);
    obs_source_release(colour);
    obs_source_release(tune);
    obs_shutdown();
    XCloseDisplay(display);
    return 0;
}
