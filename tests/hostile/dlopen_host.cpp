// SPDX-License-Identifier: MIT
// A tiny host that loads the built module by path and puts it where a careful
// host never would: out of memory, or loaded and unloaded again and again.
//
//   dlopen_host PLUGIN big-frame skipped|drawn
//       One frame far larger than the memory left under `ulimit -v` must be
//       skipped (returns 1, touches nothing, draws no random number), or, with
//       memory to spare, drawn; either way the next ordinary frame is the
//       first frame of a fresh fire.
//   dlopen_host PLUGIN reload
//       Loading, drawing with and unloading the module many times must not
//       leave its buffers behind.
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <brandolis/brandolis.h>

#include "fire_examples.h"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

struct Loaded {
    void* handle;
    const ModuleRecord* record;
};

Loaded load(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "dlopen %s: %s\n", path.c_str(), dlerror());
        std::exit(2);
    }
    auto query = reinterpret_cast<BrandolisQueryModule>(dlsym(handle, BRANDOLIS_QUERY_MODULE_SYMBOL));
    if (query == nullptr) {
        std::fprintf(stderr, "no %s in %s\n", BRANDOLIS_QUERY_MODULE_SYMBOL, path.c_str());
        std::exit(2);
    }
    return {handle, query()};
}

std::vector<uint8_t> levels(uint8_t level) {
    std::vector<uint8_t> data(BRANDOLIS_FRAME_DATA_MIN_SIZE, 0);
    std::memset(data.data() + BRANDOLIS_FIRST_LEVELS_OFFSET, level, 2 * BRANDOLIS_LEVEL_COUNT);
    return data;
}

// The first frame of a fresh 16 x 4 fire from random state 1, as worked out by hand.
void expectWorkedExample(const ModuleRecord* m) {
    std::vector<uint32_t> area(16 * 4, 0xFFFFFFFFu);
    check(m->drawFrame(area.data(), 16, 4, 16, levels(0).data()) == 1, "ordinary frame returns 1");
    bool same = true;
    for (size_t r = 0; r < 4; ++r)
        for (size_t x = 0; x < 16; ++x) same &= area[r * 16 + x] == brandolis::testing::firstFrame16x4Red[r][x] << 16;
    check(same, "the ordinary frame after the big one is the first frame of a fresh fire");
}

// 262,144 x 100: a fire of 100 rows, which takes about 156 MiB as planes and
// 102 MiB as packed cells. The host's rows all lie on one row of memory
// (pitch 0), which the host owns, so the area itself costs 1 MiB.
int bigFrame(const ModuleRecord* m, bool expectDrawn) {
    constexpr int32_t width = 262144, height = 100;
    std::vector<uint32_t> row(width, 0xFF000000u);
    m->start();
    check(m->drawFrame(row.data(), width, height, 0, levels(255).data()) == 1, "big frame returns 1");
    bool untouched = true, drawn = true;
    for (uint32_t pixel : row) {
        untouched &= pixel == 0xFF000000u;
        drawn &= (pixel >> 24) == 0;
    }
    if (expectDrawn) {
        check(drawn, "with memory to spare the big frame is drawn");
        m->start();
    } else {
        // No start in between: a skipped frame must not have drawn from FireRandom.
        check(untouched, "without memory the big frame touches nothing");
    }
    expectWorkedExample(m);
    return failures;
}

// Under AddressSanitizer mallinfo tells nothing; its leak check at exit
// reports any buffer left behind instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool mallinfoCountsTheHeap = false;
#else
constexpr bool mallinfoCountsTheHeap = true;
#endif

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Each cycle loads a fresh copy (a second dlopen of one path would only
// count up a reference) and leaves a 4 MiB FireBuffer in it.
int reload(const std::string& plugin) {
    constexpr int cycles = 20;
    constexpr size_t bufferBytes = size_t(1024) * (1024 + 2) * sizeof(uint32_t);
    std::vector<uint32_t> row(1024, 0);
    const auto data = levels(128);
    size_t baseline = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const std::string copy = std::filesystem::temp_directory_path() /
                                 ("brandolis-reload-" + std::to_string(getpid()) + "-" + std::to_string(cycle) + ".so");
        std::filesystem::copy_file(plugin, copy, std::filesystem::copy_options::overwrite_existing);
        const Loaded module = load(copy);
        std::filesystem::remove(copy);
        module.record->drawFrame(row.data(), 1024, 1024, 0, data.data());
        dlclose(module.handle);
        if (cycle == 0) baseline = heapInUse();
    }
    const size_t grown = heapInUse() > baseline ? heapInUse() - baseline : 0;
    std::printf("heap grew by %zu bytes over %d further loads\n", grown, cycles - 1);
    if (mallinfoCountsTheHeap) check(grown < bufferBytes, "an unloaded module leaves its FireBuffer behind");
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[2], "reload") == 0) return reload(argv[1]) ? 1 : 0;
    if (argc >= 4 && std::strcmp(argv[2], "big-frame") == 0) {
        const Loaded module = load(argv[1]);
        return bigFrame(module.record, std::strcmp(argv[3], "drawn") == 0) ? 1 : 0;
    }
    std::fprintf(stderr, "usage: %s PLUGIN big-frame skipped|drawn | PLUGIN reload\n", argv[0]);
    return 2;
}
