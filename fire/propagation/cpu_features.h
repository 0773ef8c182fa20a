// SPDX-License-Identifier: MIT
// What the CPU offers the propagation paths, asked of the CPU itself.
#pragma once

#include <cstdint>

namespace brandolis {

struct CpuVectorSupport {
    bool sse2;
    bool avx2;    // the instructions, and the system saving the 256-bit registers
    bool avx512;  // AVX-512 F, BW and VL, and the system saving the opmask and 512-bit registers
};

// The CPU's answers that the features are read from: CPUID leaf 1's ECX and
// EDX, leaf 7 (subleaf 0)'s EBX, the highest leaf, and XCR0, the register
// state the system saves (only asked of the CPU when leaf 1 says the system has
// enabled XGETBV; 0 otherwise).
struct CpuIdentification {
    uint32_t maxLeaf;
    uint32_t leaf1Ecx;
    uint32_t leaf1Edx;
    uint32_t leaf7Ebx;
    uint64_t xcr0;
};

// What the answers mean for the paths. A feature counts only when the system
// also saves the registers it uses: XMM and YMM state (XCR0 bits 1 and 2) for
// AVX2, and the opmask and both halves of the ZMM state (bits 5, 6 and 7) too
// for AVX-512.
CpuVectorSupport decodeCpuFeatures(const CpuIdentification& id);

// Asks the CPU and decodes its answers; on other than x86 everything is false.
CpuVectorSupport detectCpuVectorSupport();

}  // namespace brandolis
