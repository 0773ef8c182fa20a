// SPDX-License-Identifier: MIT
// CPU time per frame of VLC playing a file with the fire as its
// visualisation at 1280x720 and 30 fps, beside VLC's own `visual` spectrum
// at the same size and VLC with no visualisation as the floor, in one run.
// Each case plays twice through libvlc: once into VLC's dummy video output
// for the CPU time the process spends (every thread: VLC's decoder, audio,
// drawing and video threads), once into its yuv output on a pipe that this
// program reads, to count the pictures VLC shows.
// Usage: brandolis_vlc_bench PLUGIN_DIR MODULE AUDIO.wav SECONDS
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vlc/vlc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void ignoreLog(void*, int, const libvlc_log_t*, const char*, va_list) {}

// Plays audio to its end with options; the CPU seconds it took.
double play(const std::string& audio, std::vector<std::string> options) {
    options.insert(options.begin(),
                   {"--no-video-title-show", "--no-stats", "--no-osd", "--aout=afile", "--audiofile-file=/dev/null"});
    std::vector<const char*> argv;
    for (const std::string& option : options) argv.push_back(option.c_str());
    libvlc_instance_t* vlc = libvlc_new(static_cast<int>(argv.size()), argv.data());
    if (vlc == nullptr) {
        std::fprintf(stderr, "libvlc_new failed\n");
        std::exit(1);
    }
    libvlc_log_set(vlc, ignoreLog, nullptr);
    libvlc_media_t* media = libvlc_media_new_path(vlc, audio.c_str());
    libvlc_media_player_t* player = libvlc_media_player_new_from_media(media);
    const double before = cpuSeconds();
    libvlc_media_player_play(player);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const libvlc_state_t state = libvlc_media_player_get_state(player);
        if (state == libvlc_Ended || state == libvlc_Error) break;
    }
    libvlc_media_player_stop(player);
    const double spent = cpuSeconds() - before;
    libvlc_media_player_release(player);
    libvlc_media_release(media);
    libvlc_release(vlc);
    return spent;
}

// The pictures VLC's yuv output writes into a pipe while audio plays.
long countPictures(const std::string& audio, std::vector<std::string> options, const std::string& fifo,
                   const char* chroma) {
    unlink(fifo.c_str());
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        std::perror("mkfifo");
        std::exit(1);
    }
    long pictures = 0;
    std::thread reader([&] {
        FILE* in = std::fopen(fifo.c_str(), "rb");
        if (in == nullptr) return;
        std::vector<char> buffer(1 << 20);
        // FRAME markers, counted as the stream goes by.
        size_t matched = 0;
        const char* marker = "FRAME\n";
        for (;;) {
            const size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
            if (got == 0) break;
            for (size_t i = 0; i < got; ++i) {
                matched = buffer[i] == marker[matched] ? matched + 1 : (buffer[i] == 'F' ? 1 : 0);
                if (matched == 6) {
                    ++pictures;
                    matched = 0;
                }
            }
        }
        std::fclose(in);
    });
    options.push_back("--vout=yuv");
    options.push_back("--yuv-file=" + fifo);
    options.push_back(std::string("--yuv-chroma=") + chroma);
    play(audio, options);
    reader.join();
    unlink(fifo.c_str());
    return pictures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PLUGIN_DIR MODULE AUDIO.wav SECONDS\n", argv[0]);
        return 2;
    }
    setenv("VLC_PLUGIN_PATH", argv[1], 1);
    const std::string module = argv[2];
    const std::string audio = argv[3];
    const double seconds = std::atof(argv[4]);
    const std::string fifo = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/brandolis-vlc-" +
                             std::to_string(getpid()) + ".fifo";

    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* chroma;  // the one the visualisation draws in, so that nothing is converted
    };
    const std::vector<Case> cases = {
        {"fire, automatic scale (4)",
         {"--audio-visual=brandolis", "--brandolis-module=" + module, "--brandolis-width=1280",
          "--brandolis-height=720", "--brandolis-fps=30"},
         "RV32"},
        {"fire, scale 1",
         {"--audio-visual=brandolis", "--brandolis-module=" + module, "--brandolis-width=1280",
          "--brandolis-height=720", "--brandolis-fps=30", "--brandolis-scale=1"},
         "RV32"},
        {"VLC's visual spectrum",
         {"--audio-visual=visual", "--effect-list=spectrum", "--effect-width=1280", "--effect-height=720"},
         "I420"},
    };
    const double floor = play(audio, {"--audio-visual=none", "--vout=vdummy"});
    std::printf("%.0f s of audio; VLC with no visualisation: %.2f s of CPU\n\n", seconds, floor);
    std::printf("%-28s %10s %8s %14s %16s\n", "visualisation", "CPU s", "frames", "ms CPU/frame", "ms above floor");
    for (const Case& c : cases) {
        std::vector<std::string> options = c.options;
        options.push_back("--vout=vdummy");
        const double cpu = play(audio, options);
        const long frames = countPictures(audio, c.options, fifo, c.chroma);
        const double perFrame = frames > 0 ? cpu * 1000.0 / static_cast<double>(frames) : 0.0;
        const double aboveFloor = frames > 0 ? (cpu - floor) * 1000.0 / static_cast<double>(frames) : 0.0;
        std::printf("%-28s %10.2f %8ld %14.2f %16.2f\n", c.name, cpu, frames, perFrame, aboveFloor);
    }
    return 0;
}
