// CPU identification for the propagation paths: CPUID and XGETBV on x86.
#include "fire/propagation/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cstdint>

namespace brandolis {

#if defined(__i386__) || defined(__x86_64__)

namespace {

// The register state the system saves on a switch (XCR0); only asked when the
// CPU says the system has enabled XGETBV.
uint64_t enabledRegisterState() {
    uint32_t low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t(high) << 32) | low;
}

}  // namespace

CpuVectorSupport detectCpuVectorSupport() {
    CpuVectorSupport support{};
    unsigned eax, ebx, ecx, edx;
    // __get_cpuid also answers 0 where a 32-bit CPU has no CPUID at all.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return support;
    support.sse2 = (edx & (1u << 26)) != 0;

    const bool osSavesState = (ecx & (1u << 27)) != 0;
    const bool avx = (ecx & (1u << 28)) != 0;
    // AVX needs the XMM and YMM halves (bits 1 and 2) saved by the system.
    if (!osSavesState || !avx || (enabledRegisterState() & 0x6u) != 0x6u) return support;
    if (__get_cpuid_max(0, nullptr) < 7) return support;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    support.avx2 = (ebx & (1u << 5)) != 0;
    return support;
}

#else

CpuVectorSupport detectCpuVectorSupport() { return {}; }

#endif

}  // namespace brandolis
