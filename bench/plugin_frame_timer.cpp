// SPDX-License-Identifier: MIT
// Times drawFrame of built modules loaded by path, for builds the benchmark
// cannot run in (32-bit Linux, the Windows DLL under Wine): each module draws
// the default fire at the common screen sizes, the modules taking turns batch
// by batch, and the nanoseconds per frame of each module's fastest batch are
// printed side by side with their ratio to the first (on a busy machine other
// work only ever adds time, so the fastest batch is the steadiest figure).
//
//   plugin_frame_timer MODULE... [--batches N]
//
// It includes only the module's public header and builds on its own, e.g.
//   g++ -std=c++20 -O2 -m32 -Iinclude bench/plugin_frame_timer.cpp -o timer32 -ldl
//   i686-w64-mingw32-g++-posix -std=c++20 -O2 -static -Iinclude bench/plugin_frame_timer.cpp -o timer.exe
// (a DLL loaded twice must be copied to two names first).
#include <brandolis/brandolis.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const ModuleRecord* load(const char* path) {
#if defined(_WIN32)
    HMODULE handle = LoadLibraryA(path);
    void* query = handle ? reinterpret_cast<void*>(GetProcAddress(handle, BRANDOLIS_QUERY_MODULE_SYMBOL)) : nullptr;
#else
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void* query = handle ? dlsym(handle, BRANDOLIS_QUERY_MODULE_SYMBOL) : nullptr;
#endif
    if (query == nullptr) {
        std::fprintf(stderr, "cannot load %s or find its %s\n", path, BRANDOLIS_QUERY_MODULE_SYMBOL);
        std::exit(2);
    }
    return reinterpret_cast<BrandolisQueryModule>(query)();
}

struct Area {
    int32_t width, height;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> paths;
    int batches = 15;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--batches") == 0 && i + 1 < argc)
            batches = std::atoi(argv[++i]);
        else
            paths.push_back(argv[i]);
    }
    if (paths.empty() || batches < 1) {
        std::fprintf(stderr, "usage: %s MODULE... [--batches N]\n", argv[0]);
        return 2;
    }
    std::vector<const ModuleRecord*> modules;
    for (const char* path : paths) modules.push_back(load(path));

    std::vector<uint8_t> frameData(BRANDOLIS_FRAME_DATA_MIN_SIZE, 0);
    std::memset(frameData.data() + BRANDOLIS_FIRST_LEVELS_OFFSET, 200, BRANDOLIS_LEVEL_COUNT);
    std::memset(frameData.data() + BRANDOLIS_SECOND_LEVELS_OFFSET, 120, BRANDOLIS_LEVEL_COUNT);
    const Area areas[] = {{320, 240}, {640, 480}, {1920, 1080}, {3840, 2160}};
    std::printf("%-10s", "area");
    for (size_t m = 0; m < modules.size(); ++m) std::printf(" %12s", ("ns " + std::to_string(m + 1)).c_str());
    for (size_t m = 1; m < modules.size(); ++m) std::printf(" %9s", (std::to_string(m + 1) + "/1").c_str());
    std::printf("\n");
    for (const Area& area : areas) {
        std::vector<std::vector<uint32_t>> pixels(modules.size(),
                                                  std::vector<uint32_t>(size_t(area.width) * size_t(area.height)));
        // Frames well within 100 ms of each other, so none reloads; the first
        // few make the buffer and let the fire take hold.
        auto draw = [&](size_t m) {
            modules[m]->drawFrame(pixels[m].data(), area.width, area.height, area.width, frameData.data());
        };
        for (size_t m = 0; m < modules.size(); ++m) {
            modules[m]->start();
            for (int frame = 0; frame < 8; ++frame) draw(m);
        }
        // Frames a batch: about 20 ms of the first module's.
        const auto t0 = std::chrono::steady_clock::now();
        draw(0);
        const double once = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        const int frames = std::max(1, int(20e6 / std::max(once, 1.0)));
        std::vector<std::vector<double>> times(modules.size());
        for (int b = 0; b < batches; ++b) {
            for (size_t m = 0; m < modules.size(); ++m) {
                const auto start = std::chrono::steady_clock::now();
                for (int f = 0; f < frames; ++f) draw(m);
                const auto end = std::chrono::steady_clock::now();
                times[m].push_back(std::chrono::duration<double, std::nano>(end - start).count() / frames);
            }
        }
        std::vector<double> fastest;
        for (auto& t : times) fastest.push_back(*std::min_element(t.begin(), t.end()));
        std::printf("%-10s", (std::to_string(area.width) + "x" + std::to_string(area.height)).c_str());
        for (double ns : fastest) std::printf(" %12.0f", ns);
        for (size_t m = 1; m < fastest.size(); ++m) std::printf(" %9.2f", fastest[m] / fastest[0]);
        std::printf("\n");
    }
    return 0;
}
