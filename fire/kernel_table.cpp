// SPDX-License-Identifier: MIT
// The table of the fire's kernels, one record a path, and the choice among
// them: made once, at the first frame, from what the CPU offers, best first;
// tests and benchmarks may force another.
#include "fire/kernel_table.h"

#include <atomic>

#include "fire/propagation/cpu_features.h"
#include "fire/propagation/rows.h"

namespace brandolis {

namespace {

// The paths this build has, the plain ones first. The reference path's frames
// ignite as the plain path's do: the ignition's definition is its own test's
// business (igniteSeedRowReference), and every path's frames match the
// reference's because the ignitions all match each other.
constexpr FireKernels table[] = {
    {PropagationPath::reference, &igniteSeedRowPlain, &propagateFrameReference},
    {PropagationPath::plain, &igniteSeedRowPlain, &propagateFramePlain},
#if BRANDOLIS_SSE2_PATH
    {PropagationPath::sse2, &igniteSeedRowPlain, &propagateFrameSse2},
#endif
#if BRANDOLIS_AVX2_PATH
    {PropagationPath::avx2, &igniteSeedRowAvx2, &propagateFrameAvx2},
#endif
#if BRANDOLIS_AVX512_PATH
    {PropagationPath::avx512, &igniteSeedRowAvx512, &propagateFrameAvx512},
#endif
};

PropagationPath bestPath() {
    const CpuVectorSupport cpu = detectCpuVectorSupport();
    if (BRANDOLIS_AVX512_PATH && cpu.avx512) return PropagationPath::avx512;
    if (BRANDOLIS_AVX2_PATH && cpu.avx2) return PropagationPath::avx2;
    if (BRANDOLIS_SSE2_PATH && cpu.sse2) return PropagationPath::sse2;
    return PropagationPath::plain;
}

// Constant-initialised to none, so nothing runs when the module loads.
std::atomic<const FireKernels*> chosen{nullptr};

}  // namespace

const FireKernels* fireKernelsFor(PropagationPath path) {
    for (const FireKernels& kernels : table)
        if (kernels.path == path) return &kernels;
    return nullptr;
}

const FireKernels& fireKernels() {
    const FireKernels* kernels = chosen.load(std::memory_order_relaxed);
    if (kernels != nullptr) return *kernels;
    // Threads racing here all find and store the same record.
    kernels = fireKernelsFor(bestPath());
    chosen.store(kernels, std::memory_order_relaxed);
    return *kernels;
}

const char* propagationPathName(PropagationPath path) {
    switch (path) {
        case PropagationPath::reference: return "reference";
        case PropagationPath::plain: return "plain";
        case PropagationPath::sse2: return "sse2";
        case PropagationPath::avx2: return "avx2";
        case PropagationPath::avx512: return "avx512";
    }
    return "?";
}

bool propagationPathAvailable(PropagationPath path) {
    if (fireKernelsFor(path) == nullptr) return false;
    const CpuVectorSupport cpu = detectCpuVectorSupport();
    if (path == PropagationPath::sse2) return cpu.sse2;
    if (path == PropagationPath::avx2) return cpu.avx2;
    if (path == PropagationPath::avx512) return cpu.avx512;
    return true;
}

PropagationPath propagationPathInUse() {
    const FireKernels* kernels = chosen.load(std::memory_order_relaxed);
    return kernels != nullptr ? kernels->path : bestPath();  // the one the first frame will choose
}

bool setPropagationPathForTesting(PropagationPath path) {
    if (!propagationPathAvailable(path)) return false;
    chosen.store(fireKernelsFor(path), std::memory_order_relaxed);
    return true;
}

void resetPropagationPathForTesting() { chosen.store(nullptr, std::memory_order_relaxed); }

FireLayout propagationLayout(PropagationPath path, int32_t width) {
    if (path == PropagationPath::reference || width < narrowestRowWidth) return FireLayout::packed;
    return FireLayout::planes;
}

FireLayout propagationLayoutInUse(int32_t width) { return propagationLayout(propagationPathInUse(), width); }

void propagateFrame(const PropagationFrame& frame) { fireKernels().propagate(frame); }

}  // namespace brandolis
