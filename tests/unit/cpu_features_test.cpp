// SPDX-License-Identifier: MIT
// What the CPU's identification means for the propagation paths: a feature
// counts only where the CPU has it and the system saves its registers.
#include <gtest/gtest.h>

#include "fire/propagation/cpu_features.h"

namespace brandolis {
namespace {

// Leaf 1: SSE2 (EDX 26), OSXSAVE (ECX 27), AVX (ECX 28).
constexpr uint32_t sse2Edx = 1u << 26;
constexpr uint32_t osxsaveAvxEcx = (1u << 27) | (1u << 28);
// Leaf 7 EBX: AVX2 (5), AVX-512 F (16), BW (30), VL (31).
constexpr uint32_t avx2Ebx = 1u << 5;
constexpr uint32_t avx512Ebx = avx2Ebx | (1u << 16) | (1u << 30) | (1u << 31);
// XCR0: x87 (0), XMM (1), YMM (2), opmask (5), ZMM0-15 upper halves (6), ZMM16-31 (7).
constexpr uint64_t ymmState = 0x7;
constexpr uint64_t zmmState = 0xE7;

struct Case {
    const char* name;
    CpuIdentification id;
    CpuVectorSupport expected;
};

const Case cases[] = {
    {"nothing", {0, 0, 0, 0, 0}, {false, false, false}},
    {"sse2 only", {1, 0, sse2Edx, 0, 0}, {true, false, false}},
    {"avx2 with ymm saved", {7, osxsaveAvxEcx, sse2Edx, avx2Ebx, ymmState}, {true, true, false}},
    {"avx2 but the system saves only xmm", {7, osxsaveAvxEcx, sse2Edx, avx2Ebx, 0x3}, {true, false, false}},
    {"avx2 but xgetbv not enabled", {7, 1u << 28, sse2Edx, avx2Ebx, ymmState}, {true, false, false}},
    {"avx2 bit but no avx", {7, 1u << 27, sse2Edx, avx2Ebx, ymmState}, {true, false, false}},
    {"leaf 7 beyond the highest leaf", {6, osxsaveAvxEcx, sse2Edx, avx512Ebx, zmmState}, {true, false, false}},
    {"avx-512 with zmm saved", {7, osxsaveAvxEcx, sse2Edx, avx512Ebx, zmmState}, {true, true, true}},
    {"avx-512 but the system saves only ymm", {7, osxsaveAvxEcx, sse2Edx, avx512Ebx, ymmState}, {true, true, false}},
    {"avx-512 without the opmask state",
     {7, osxsaveAvxEcx, sse2Edx, avx512Ebx, zmmState & ~uint64_t(0x20)},
     {true, true, false}},
    {"avx-512 without zmm16-31",
     {7, osxsaveAvxEcx, sse2Edx, avx512Ebx, zmmState & ~uint64_t(0x80)},
     {true, true, false}},
    {"avx-512 f without bw", {7, osxsaveAvxEcx, sse2Edx, avx512Ebx & ~(1u << 30), zmmState}, {true, true, false}},
    {"avx-512 f without vl", {7, osxsaveAvxEcx, sse2Edx, avx512Ebx & ~(1u << 31), zmmState}, {true, true, false}},
};

TEST(CpuFeatures, DecodesWhatTheCpuAndTheSystemOffer) {
    for (const Case& c : cases) {
        const CpuVectorSupport got = decodeCpuFeatures(c.id);
        EXPECT_EQ(got.sse2, c.expected.sse2) << c.name;
        EXPECT_EQ(got.avx2, c.expected.avx2) << c.name;
        EXPECT_EQ(got.avx512, c.expected.avx512) << c.name;
    }
}

}  // namespace
}  // namespace brandolis
