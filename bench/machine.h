// SPDX-License-Identifier: MIT
// What the benchmarks ran on: the CPU's name and the vector features the
// propagation paths look for.
#pragma once

#include <string>

namespace brandolis::bench {

// The CPU's brand string (e.g. "AMD EPYC 9B14 96-Core Processor"), or
// "unknown CPU" where it has none.
std::string cpuName();

// The features the module's dispatch reads, e.g. "sse2 avx2 avx512".
std::string vectorFeatures();

}  // namespace brandolis::bench
