// SPDX-License-Identifier: MIT
// The CPU's name from CPUID's brand-string leaves, and its vector features as
// the module's dispatch decodes them.
#include "machine.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "fire/propagation/cpu_features.h"

namespace brandolis::bench {

std::string cpuName() {
#if defined(__i386__) || defined(__x86_64__)
    // The brand string fills leaves 0x80000002 to 0x80000004, four registers of 4 bytes each, 48
    // bytes in all. A CPU whose highest extended leaf is lower goes to the fallback name.
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000004u) {
        unsigned words[12];
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            unsigned* w = words + 4 * leaf;
            __get_cpuid(0x80000002u + leaf, &w[0], &w[1], &w[2], &w[3]);
        }
        // One zeroed byte more than the leaves supply, so the string ends even where the brand
        // uses all 48.
        char brand[sizeof(words) + 1] = {};
        std::memcpy(brand, words, sizeof(words));
        std::string name(brand);
        const size_t first = name.find_first_not_of(' ');
        const size_t last = name.find_last_not_of(' ');
        // An empty or all-blank brand finds no first character and also falls through to the
        // fallback; spaces inside the name stay.
        if (first != std::string::npos) return name.substr(first, last - first + 1);
    }
#endif
    return "unknown CPU";
}

std::string vectorFeatures() {
    const CpuVectorSupport cpu = detectCpuVectorSupport();
    std::string features;
    for (const auto& [present, name] : {std::pair{cpu.sse2, "sse2"}, {cpu.avx2, "avx2"}, {cpu.avx512, "avx512"}}) {
        if (!present) continue;
        if (!features.empty()) features += ' ';
        features += name;
    }
    return features.empty() ? "none" : features;
}

}  // namespace brandolis::bench
