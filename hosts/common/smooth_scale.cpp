// SPDX-License-Identifier: MIT
// The smooth resize as hosts call it: the reference's arithmetic, walked so
// that only the two source rows an output row needs are held blended across
// (they stay in the first-level cache), on the widest path this CPU runs.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include "hosts/common/smooth_scale.h"
#include "hosts/common/smooth_scale_paths.h"

namespace brandolis::host {

namespace {

// Where each output pixel's centre falls between two source pixels, as the
// reference places it.
struct Taps {
    std::vector<int32_t> near, far;
    std::vector<uint32_t> weight;
    ScaleTaps view() const { return {near.data(), far.data(), weight.data()}; }
};

Taps tapsFor(int32_t fromSize, int32_t toSize) {
    Taps taps;
    const auto count = static_cast<size_t>(toSize);
    taps.near.resize(count);
    taps.far.resize(count);
    taps.weight.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const int64_t centre = ((2 * int64_t(i) + 1) * fromSize * 256) / (2 * int64_t{toSize}) - 128;
        const int64_t clamped = std::clamp<int64_t>(centre, 0, int64_t{fromSize - 1} * 256);
        taps.near[i] = static_cast<int32_t>(clamped / 256);
        taps.far[i] = std::min(taps.near[i] + 1, fromSize - 1);
        taps.weight[i] = static_cast<uint32_t>(clamped % 256);
    }
    return taps;
}

// The build says whether it compiled the wider kernels (on x86, but for
// wasm); a build of these files alone (the page's) runs the plain ones.
#if !defined(BRANDOLIS_SCALE_VECTOR_PATHS)
#define BRANDOLIS_SCALE_VECTOR_PATHS 0
#endif
#if defined(__x86_64__) || defined(__i386__)
#define BRANDOLIS_SCALE_X86 1
#else
#define BRANDOLIS_SCALE_X86 0
#endif

bool cpuRuns(SmoothScalePath path) {
    switch (path) {
        case SmoothScalePath::Reference:
        case SmoothScalePath::Plain: return true;
#if BRANDOLIS_SCALE_X86 && BRANDOLIS_SCALE_VECTOR_PATHS
        // GCC's and Clang's answers count a feature only where the system
        // saves its registers too.
        case SmoothScalePath::Avx2: return __builtin_cpu_supports("avx2");
        case SmoothScalePath::Avx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
        default: return false;
    }
}

SmoothScalePath widestPath() {
    for (SmoothScalePath path : {SmoothScalePath::Avx512, SmoothScalePath::Avx2})
        if (cpuRuns(path)) return path;
    return SmoothScalePath::Plain;
}

// Chosen at the first call; tests and benchmarks may force another.
std::atomic<int> forcedPath{-1};

ScaleKernels kernelsOf(SmoothScalePath path) {
    switch (path) {
#if BRANDOLIS_SCALE_X86 && BRANDOLIS_SCALE_VECTOR_PATHS
        case SmoothScalePath::Avx512: return scaleKernelsAvx512();
        case SmoothScalePath::Avx2: return scaleKernelsAvx2();
#endif
        default: return scaleKernelsPlain();
    }
}

}  // namespace

SmoothScalePath smoothScalePathInUse() {
    static const SmoothScalePath widest = widestPath();
    const int forced = forcedPath.load(std::memory_order_relaxed);
    return forced < 0 ? widest : static_cast<SmoothScalePath>(forced);
}

bool setSmoothScalePathForTesting(SmoothScalePath path) {
    if (!cpuRuns(path)) return false;
    forcedPath.store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

void resetSmoothScalePathForTesting() { forcedPath.store(-1, std::memory_order_relaxed); }

void scaleSmoothly(const uint32_t* from, int32_t fromWidth, int32_t fromHeight, int32_t fromPitch, uint32_t* to,
                   int32_t toWidth, int32_t toHeight, int32_t toPitch) {
    const SmoothScalePath path = smoothScalePathInUse();
    if (path == SmoothScalePath::Reference) {
        scaleSmoothlyReference(from, fromWidth, fromHeight, fromPitch, to, toWidth, toHeight, toPitch);
        return;
    }
    const ScaleKernels kernels = kernelsOf(path);
    const Taps across = tapsFor(fromWidth, toWidth);
    const Taps down = tapsFor(fromHeight, toHeight);
    const auto width = static_cast<size_t>(toWidth);

    // Two source rows blended across, and which row each holds. Output rows
    // step down the source, so each source row is blended across once.
    std::vector<uint16_t> planes(2 * 3 * width);
    uint16_t* held[2] = {planes.data(), planes.data() + 3 * width};
    int32_t heldRow[2] = {-1, -1};
    const auto rowPlanes = [&](int32_t row, int32_t keepRow) -> const uint16_t* {
        for (int slot = 0; slot < 2; ++slot)
            if (heldRow[slot] == row) return held[slot];
        const int slot = heldRow[0] == keepRow ? 1 : 0;
        kernels.across(from + static_cast<std::ptrdiff_t>(row) * fromPitch, fromWidth, across.view(), width,
                       held[slot]);
        heldRow[slot] = row;
        return held[slot];
    };

    for (int32_t y = 0; y < toHeight; ++y) {
        const size_t i = static_cast<size_t>(y);
        const int32_t nearRow = down.near[i];
        // A row of weight 0 takes nothing of the row below, which needs no
        // blending then.
        const int32_t farRow = down.weight[i] == 0 ? nearRow : down.far[i];
        const uint16_t* top = rowPlanes(nearRow, farRow);
        const uint16_t* bottom = rowPlanes(farRow, nearRow);
        kernels.down(top, bottom, width, down.weight[i], to + static_cast<std::ptrdiff_t>(y) * toPitch);
    }
}

}  // namespace brandolis::host
