// SPDX-License-Identifier: MIT
// CPU identification for the propagation paths: CPUID and XGETBV on x86, and
// what their answers mean.
#include "fire/propagation/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace brandolis {

namespace {

constexpr bool bit(uint64_t value, unsigned n) { return ((value >> n) & 1u) != 0; }

}  // namespace

CpuVectorSupport decodeCpuFeatures(const CpuIdentification& id) {
    CpuVectorSupport support{};
    support.sse2 = bit(id.leaf1Edx, 26);
    const bool osSavesState = bit(id.leaf1Ecx, 27);  // OSXSAVE: XGETBV may be asked
    const bool avx = bit(id.leaf1Ecx, 28);
    const bool ymmSaved = osSavesState && (id.xcr0 & 0x6u) == 0x6u;
    if (!avx || !ymmSaved || id.maxLeaf < 7) return support;
    support.avx2 = bit(id.leaf7Ebx, 5);
    const bool zmmSaved = (id.xcr0 & 0xE6u) == 0xE6u;  // and opmask, ZMM0-15 upper halves, ZMM16-31
    support.avx512 = support.avx2 && zmmSaved && bit(id.leaf7Ebx, 16) && bit(id.leaf7Ebx, 30) && bit(id.leaf7Ebx, 31);
    return support;
}

#if defined(__i386__) || defined(__x86_64__)

CpuVectorSupport detectCpuVectorSupport() {
    CpuIdentification id{};
    unsigned eax, ebx, ecx, edx;
    // __get_cpuid also answers 0 where a 32-bit CPU has no CPUID at all.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return {};
    id.leaf1Ecx = ecx;
    id.leaf1Edx = edx;
    id.maxLeaf = __get_cpuid_max(0, nullptr);
    if ((ecx & (1u << 27)) != 0) {
        uint32_t low, high;
        __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        id.xcr0 = (uint64_t(high) << 32) | low;
    }
    if (id.maxLeaf >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        id.leaf7Ebx = ebx;
    }
    return decodeCpuFeatures(id);
}

#elif defined(__EMSCRIPTEN__)

// WebAssembly has no CPU to ask: the build is the choice. Only the build with
// wasm SIMD has the SSE2 path, and the page loads it only where the browser
// runs wasm SIMD.
CpuVectorSupport detectCpuVectorSupport() {
    CpuVectorSupport support{};
    support.sse2 = BRANDOLIS_SSE2_PATH != 0;
    return support;
}

#else

CpuVectorSupport detectCpuVectorSupport() { return {}; }

#endif

}  // namespace brandolis
