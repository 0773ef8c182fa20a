// What the CPU offers the propagation paths, asked of the CPU itself.
#pragma once

namespace brandolis {

struct CpuVectorSupport {
    bool sse2;
    bool avx2;  // the instructions, and the system saving the 256-bit registers
};

// Reads the CPU's identification; on other than x86 everything is false.
CpuVectorSupport detectCpuVectorSupport();

}  // namespace brandolis
