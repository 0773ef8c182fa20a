// SPDX-License-Identifier: MIT
// The choice of propagation path: made once, at the first frame, from what the
// CPU offers, best first; tests and benchmarks may force another.
#include <atomic>

#include "fire/propagation/cpu_features.h"
#include "fire/propagation/propagation.h"
#include "fire/propagation/rows.h"

namespace brandolis {

namespace {

// Declared ahead because the initialiser of chosen takes its address, while its definition in turn
// stores to chosen.
void resolveAndPropagate(const PropagationFrame& frame);

// Constant-initialised, so nothing runs when the module loads; the first frame
// goes through resolveAndPropagate, which puts the chosen path here.
std::atomic<PropagateFn> chosen{&resolveAndPropagate};

// Null means this build lacks the path. The preprocessor branches keep the name of an undefined
// kernel out of the build, where taking its address would fail to link.
PropagateFn functionFor(PropagationPath path) {
    switch (path) {
    case PropagationPath::reference: return &propagateFrameReference;
    case PropagationPath::plain: return &propagateFramePlain;
#if BRANDOLIS_SSE2_PATH
    case PropagationPath::sse2: return &propagateFrameSse2;
#else
    case PropagationPath::sse2: break;
#endif
#if BRANDOLIS_AVX2_PATH
    case PropagationPath::avx2: return &propagateFrameAvx2;
#else
    case PropagationPath::avx2: break;
#endif
#if BRANDOLIS_AVX512_PATH
    case PropagationPath::avx512: return &propagateFrameAvx512;
#else
    case PropagationPath::avx512: break;
#endif
    }
    return nullptr;
}

// Each build flag is tested along with the CPU's answer, so functionFor never gives null for the
// result and resolveAndPropagate can call it unchecked.
PropagationPath bestPath() {
    const CpuVectorSupport cpu = detectCpuVectorSupport();
    if (BRANDOLIS_AVX512_PATH && cpu.avx512) return PropagationPath::avx512;
    if (BRANDOLIS_AVX2_PATH && cpu.avx2) return PropagationPath::avx2;
    if (BRANDOLIS_SSE2_PATH && cpu.sse2) return PropagationPath::sse2;
    return PropagationPath::plain;
}

void resolveAndPropagate(const PropagationFrame& frame) {
    const PropagateFn best = functionFor(bestPath());
    // Relaxed order is enough: the pointer leads to code, not to data another thread must see
    // written first. Threads that race here store the same value.
    chosen.store(best, std::memory_order_relaxed);
    best(frame);
}

}  // namespace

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
    // Comes first because the CPU may well support a path that was not built.
    if (functionFor(path) == nullptr) return false;
    const CpuVectorSupport cpu = detectCpuVectorSupport();
    if (path == PropagationPath::sse2) return cpu.sse2;
    if (path == PropagationPath::avx2) return cpu.avx2;
    if (path == PropagationPath::avx512) return cpu.avx512;
    return true;
}

PropagationPath propagationPathInUse() {
    const PropagateFn current = chosen.load(std::memory_order_relaxed);
    for (PropagationPath path : allPropagationPaths) {
        // Before the first frame chosen holds resolveAndPropagate, which matches no path. Paths
        // not built give null, which chosen never holds.
        if (functionFor(path) == current) return path;
    }
    return bestPath();  // not yet resolved
}

bool setPropagationPathForTesting(PropagationPath path) {
    if (!propagationPathAvailable(path)) return false;
    chosen.store(functionFor(path), std::memory_order_relaxed);
    return true;
}

// The next frame then asks the CPU again.
void resetPropagationPathForTesting() { chosen.store(&resolveAndPropagate, std::memory_order_relaxed); }

// The fire's buffer must already be in this layout when the path runs; after forcing a path that
// differs, moveFireToLayout converts it.
FireLayout propagationLayout(PropagationPath path, int32_t width) {
    if (path == PropagationPath::reference || width < narrowestRowWidth) return FireLayout::packed;
    return FireLayout::planes;
}

// Also right before the first frame, since propagationPathInUse then answers with the path that
// frame will pick.
FireLayout propagationLayoutInUse(int32_t width) { return propagationLayout(propagationPathInUse(), width); }

void propagateFrame(const PropagationFrame& frame) { chosen.load(std::memory_order_relaxed)(frame); }

}  // namespace brandolis
