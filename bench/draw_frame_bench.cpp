// SPDX-License-Identifier: MIT
// drawFrame on every propagation path at the common screen sizes, with memset,
// streaming stores of zeros and memcpy of the same area in the same run as the
// floors a frame is read against.
#include <benchmark/benchmark.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#if defined(__linux__)
#include <sched.h>
#endif

#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <brandolis/brandolis.h>

#include "fire/cell_heap.h"
#include "fire/fire_random.h"
#include "fire/fire_state.h"
#include "fire/frame_driver.h"
#include "fire/kernel_table.h"
#include "fire/propagation/propagation.h"
#include "machine.h"
#include "ratio_summary.h"
#include "settings/colour_settings.h"

namespace brandolis::bench {
namespace {

struct Area {
    int32_t width, height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// 320 x 240 is the largest area the fire fills to the top; the others burn in
// their lowest 100 rows and are black above.
constexpr Area areas[] = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}};

size_t pixelsOf(const Area& area) { return size_t(area.width) * size_t(area.height); }

// Pixels on page boundaries, as a host's frame buffer would be. Two heap
// blocks of this size would each start 16 bytes into a page, and a memcpy
// between addresses that far apart modulo 4096 runs several times slower on
// some CPUs: a floor that low would flatter every ratio.
struct Pixels {
    explicit Pixels(size_t count, uint32_t fill)
        : count(count),
          data(static_cast<uint32_t*>(std::aligned_alloc(4096, (count * sizeof(uint32_t) + 4095) / 4096 * 4096))) {
        for (size_t i = 0; i < count; ++i) data[i] = fill;
    }
    ~Pixels() { std::free(data); }
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;
    size_t bytes() const { return count * sizeof(uint32_t); }

    size_t count;
    uint32_t* data;
};

// A load of zeros: the default red and orange fire, cooling where red is below
// 127. It has no blue, which the vector kernels leave alone.
constexpr ColourSettings defaultFire{
    .red = 0, .green = 0, .blue = 0, .seedColour = 0, .customColour = 0, .dominantChannel = 0, .channelPeak = 255};
// A custom colour with all three channels, for the kernels' full work.
constexpr ColourSettings threeChannelFire{.red = 200,
                                          .green = 120,
                                          .blue = 60,
                                          .seedColour = 0xC8783C,
                                          .customColour = 1,
                                          .dominantChannel = 0,
                                          .channelPeak = 200};

// The time-stamp counter, where the CPU has one; 0 elsewhere.
uint64_t timeStampCycles() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return 0;
#endif
}

// With `copiedOut`, the host copies each frame out after drawing it, as one
// that uploads it to a texture or hands it to an encoder would: what the
// frame's stores leave in the caches counts too.
void drawFrameOn(benchmark::State& state, PropagationPath path, Area area, ColourSettings colours, bool copiedOut) {
    if (!setPropagationPathForTesting(path)) {
        state.SkipWithError("this CPU lacks the path");
        return;
    }
    const int32_t width = area.width, height = area.height;
    resetFireStateForTesting();
    fireRandomSeed(1);
    setColourSettingsForTesting(colours);
    std::vector<uint8_t> frameData(BRANDOLIS_FRAME_DATA_MIN_SIZE, 0);
    std::memset(frameData.data() + BRANDOLIS_FIRST_LEVELS_OFFSET, 200, BRANDOLIS_LEVEL_COUNT);
    std::memset(frameData.data() + BRANDOLIS_SECOND_LEVELS_OFFSET, 120, BRANDOLIS_LEVEL_COUNT);
    Pixels host(pixelsOf(area), 0), copy(copiedOut ? pixelsOf(area) : 0, 0);
    // Frames follow each other well within 100 ms, so none reloads; the first
    // few make the buffer and let the fire take hold.
    for (int frame = 0; frame < 8; ++frame) drawFrame(host.data, width, height, width, frameData.data());
    const uint64_t cyclesBefore = timeStampCycles();
    for (auto _ : state) {
        drawFrame(host.data, width, height, width, frameData.data());
        if (copiedOut) std::memcpy(copy.data, host.data, host.bytes());
        benchmark::DoNotOptimize(host.data);
        benchmark::DoNotOptimize(copy.data);
        benchmark::ClobberMemory();
    }
    const uint64_t cycles = timeStampCycles() - cyclesBefore;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(host.bytes()));
    // What the fire keeps between frames, and the time-stamp counter's cycles
    // (the CPU's nominal clock, not its current one) per cell of the fire's
    // rows, the cells the pass computes.
    const FireState& fire = fireState();
    state.counters["state_bytes"] =
        double(sizeof(FireState)) +
        double((fireBlockCells(fire.layout, width, height) + cellAlignmentSlack) * sizeof(uint32_t));
    const double fireCells = double(width) * double(fire.fireDepth);
    if (cycles != 0 && state.iterations() > 0)
        state.counters["cycles_per_cell"] = double(cycles) / double(state.iterations()) / fireCells;
    resetFireStateForTesting();
    resetPropagationPathForTesting();
}

void memsetArea(benchmark::State& state, Area area) {
    Pixels host(pixelsOf(area), 1);
    for (auto _ : state) {
        std::memset(host.data, 0, host.bytes());
        benchmark::DoNotOptimize(host.data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(host.bytes()));
}

// Zeros written past the caches with streaming stores: the floor for the black
// rows above the fire of a large area, which never need to be read first.
void streamZeros(uint32_t* p, size_t count) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + i), zero);
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + i + 4), zero);
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + i + 8), zero);
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + i + 12), zero);
    }
    for (; i < count; ++i) p[i] = 0;
    _mm_sfence();
#else
    std::memset(p, 0, count * sizeof(uint32_t));
#endif
}

void streamZerosArea(benchmark::State& state, Area area) {
    Pixels host(pixelsOf(area), 1);  // on a page boundary, as the streaming stores need
    for (auto _ : state) {
        streamZeros(host.data, host.count);
        benchmark::DoNotOptimize(host.data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(host.bytes()));
}

void memcpyArea(benchmark::State& state, Area area) {
    Pixels from(pixelsOf(area), 0x123456), to(pixelsOf(area), 1);
    for (auto _ : state) {
        std::memcpy(to.data, from.data, to.bytes());
        benchmark::DoNotOptimize(to.data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(to.bytes()));
}

// A large frame by part, each alone: its floor (below), the black rows above
// the fire cleared
// (memset, as the frame does below 16 MiB), the seed row's ignition, and a
// frame of the fire's rows only (ignition, the pass and its rows written to
// the host). What the whole frame takes beyond their sum is what they cost
// each other, the clear evicting the pass's ring above all.
void blackRowsPart(benchmark::State& state, Area area) {
    const int32_t top = area.height - fireDepthFor(area.width, area.height);
    Pixels host(size_t(area.width) * size_t(top), 1);
    for (auto _ : state) {
        std::memset(host.data, 0, host.bytes());
        benchmark::DoNotOptimize(host.data);
        benchmark::ClobberMemory();
    }
}

// The frame's floor: its black rows written and its fire's rows copied in from
// elsewhere, with no computation.
void floorPart(benchmark::State& state, Area area) {
    const int32_t top = area.height - fireDepthFor(area.width, area.height);
    Pixels host(pixelsOf(area), 1), fire(size_t(area.width) * size_t(area.height - top), 0x123456);
    const size_t blackBytes = size_t(area.width) * size_t(top) * sizeof(uint32_t);
    for (auto _ : state) {
        std::memset(host.data, 0, blackBytes);
        std::memcpy(host.data + size_t(area.width) * size_t(top), fire.data, fire.bytes());
        benchmark::DoNotOptimize(host.data);
        benchmark::ClobberMemory();
    }
}

void ignitionPart(benchmark::State& state, Area area) {
    std::vector<uint32_t> seed(size_t(area.width), 0);
    fireRandomSeed(1);
    const IgniteFn ignite = fireKernels().ignite;
    for (auto _ : state) {
        ignite(seed.data(), area.width, 2, defaultFire);
        benchmark::DoNotOptimize(seed.data());
        benchmark::ClobberMemory();
    }
}

void fireRowsPart(benchmark::State& state, PropagationPath path, Area area) {
    const Area fireRows{area.width, fireDepthFor(area.width, area.height)};
    drawFrameOn(state, path, fireRows, defaultFire, false);
}

// Keeps the benchmark on the CPU it started on: a move to another one midway
// would time a cold cache and count it against whichever benchmark ran.
void stayOnThisCpu() {
#if defined(__linux__)
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof(set), &set) != 0) std::perror("sched_setaffinity");
#endif
}

}  // namespace
}  // namespace brandolis::bench

int main(int argc, char** argv) {
    using namespace brandolis;
    using namespace brandolis::bench;
    stayOnThisCpu();
    resetPropagationPathForTesting();
    const PropagationPath chosen = propagationPathInUse();
    const std::string machine = cpuName() + " (" + vectorFeatures() + ")";
    benchmark::AddCustomContext("cpu", machine);
    benchmark::AddCustomContext("path", propagationPathName(chosen));
    const std::string threeChannels = std::string(propagationPathName(chosen)) + "-rgb";
    std::vector<std::string> sizes, paths;
    for (PropagationPath path : allPropagationPaths) paths.push_back(propagationPathName(path));
    paths.push_back(threeChannels);
    for (const Area& area : areas) {
        const std::string size = area.name();
        sizes.push_back(size);
        benchmark::RegisterBenchmark(("memset/" + size).c_str(), memsetArea, area)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("zeros/" + size).c_str(), streamZerosArea, area)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("memcpy/" + size).c_str(), memcpyArea, area)->Unit(benchmark::kMicrosecond);
        for (PropagationPath path : allPropagationPaths) {
            const std::string name = std::string("drawFrame:") + propagationPathName(path) + "/" + size;
            benchmark::RegisterBenchmark(name.c_str(), drawFrameOn, path, area, defaultFire, false)
                ->Unit(benchmark::kMicrosecond);
        }
        // The CPU's own path once more, with a colour in every channel.
        benchmark::RegisterBenchmark(("drawFrame:" + threeChannels + "/" + size).c_str(), drawFrameOn, chosen, area,
                                     threeChannelFire, false)
            ->Unit(benchmark::kMicrosecond);
        // The CPU's own path with the frame copied out after each one.
        benchmark::RegisterBenchmark(
            ("drawFrameAndCopy:" + std::string(propagationPathName(chosen)) + "/" + size).c_str(), drawFrameOn, chosen,
            area, defaultFire, true)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const Area& area : {areas[3], areas[4]}) {
        const std::string size = area.name();
        benchmark::RegisterBenchmark(("part:floor/" + size).c_str(), floorPart, area)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("part:blackRows/" + size).c_str(), blackRowsPart, area)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("part:ignition/" + size).c_str(), ignitionPart, area)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("part:fireRows:" + std::string(propagationPathName(chosen)) + "/" + size).c_str(),
                                     fireRowsPart, chosen, area)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioSummary reporter(sizes, paths, propagationPathName(chosen), machine);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
