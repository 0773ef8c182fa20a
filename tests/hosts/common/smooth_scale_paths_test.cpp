// SPDX-License-Identifier: MIT
// Every path of the smooth resize gives the reference's bytes, over sizes
// where vector tails and clamped edges run: odd widths, a scale of 1 and of 16,
// areas of one row or one column, sources that end within a vector's reach,
// shrinking (by so much that a vector's sources lie too far apart for the
// permutes, too), and pitches wider than the rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/common/smooth_scale.h"
#include "hosts/common/smooth_scale_paths.h"

namespace brandolis::host::testing {
namespace {

struct Resize {
    int32_t fromWidth, fromHeight, toWidth, toHeight;
    int32_t fromSlack = 0, toSlack = 0;  // pixels after each row that are not the picture's
};

constexpr Resize resizes[] = {
    {1, 1, 1, 1},         {1, 1, 37, 5},    {7, 5, 7, 5},           {33, 17, 33, 17, 3, 5}, {320, 180, 1920, 1080},
    {213, 120, 639, 360}, {31, 9, 62, 18},  {17, 11, 51, 33, 1, 7}, {19, 7, 76, 28},        {13, 5, 78, 30},
    {5, 3, 80, 48},       {9, 1, 144, 16},  {1, 9, 16, 144},        {77, 1, 231, 1},        {1, 40, 1, 120, 2, 0},
    {3, 2, 1000, 3},      {64, 48, 33, 21}, {1921, 3, 1920, 7},     {40, 30, 41, 31, 0, 1}, {100, 2, 1601, 5, 9, 0},
    {200, 9, 40, 3},      {97, 4, 48, 4},   {70, 3, 69, 3},         {700, 3, 2100, 7},
};

class SmoothScalePaths : public ::testing::TestWithParam<SmoothScalePath> {
protected:
    void SetUp() override {
        if (!setSmoothScalePathForTesting(GetParam())) GTEST_SKIP() << "this build or CPU lacks the path";
    }
    void TearDown() override { resetSmoothScalePathForTesting(); }
};

// Random colours in every byte, the unused top byte included: the resize must
// ignore it.
std::vector<uint32_t> noise(size_t count, uint32_t seed) {
    std::vector<uint32_t> pixels(count);
    uint32_t state = seed;
    for (uint32_t& pixel : pixels) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        pixel = state;
    }
    return pixels;
}

TEST_P(SmoothScalePaths, GivesTheReferencesBytes) {
    uint32_t seed = 0x9E3779B9;
    for (const Resize& r : resizes) {
        const std::string name = std::to_string(r.fromWidth) + "x" + std::to_string(r.fromHeight) + " to " +
                                 std::to_string(r.toWidth) + "x" + std::to_string(r.toHeight);
        const int32_t fromPitch = r.fromWidth + r.fromSlack, toPitch = r.toWidth + r.toSlack;
        const std::vector<uint32_t> from = noise(static_cast<size_t>(fromPitch) * r.fromHeight, seed++);
        std::vector<uint32_t> expected(static_cast<size_t>(toPitch) * r.toHeight, 0xA5A5A5A5);
        std::vector<uint32_t> actual(expected);
        scaleSmoothlyReference(from.data(), r.fromWidth, r.fromHeight, fromPitch, expected.data(), r.toWidth,
                               r.toHeight, toPitch);
        scaleSmoothly(from.data(), r.fromWidth, r.fromHeight, fromPitch, actual.data(), r.toWidth, r.toHeight, toPitch);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(actual[i], expected[i]) << name << " at pixel " << i % toPitch << ", row " << i / toPitch;
    }
}

// The extremes of every channel on both sides of each blend: the sums at their
// largest and the weights at 0 and near 256.
TEST_P(SmoothScalePaths, ExtremesOfEveryChannel) {
    const std::vector<uint32_t> from{0xFFFFFF, 0x000000, 0xFF00FF, 0x00FF00, 0x000000, 0xFFFFFF,
                                     0x00FF00, 0xFF00FF, 0xFFFFFF, 0xFFFFFF, 0x000000, 0x010101};
    for (const auto& [w, h] : {std::pair{16, 12}, {47, 31}, {3, 2}, {600, 5}}) {
        std::vector<uint32_t> expected(static_cast<size_t>(w) * h), actual(expected.size());
        scaleSmoothlyReference(from.data(), 4, 3, 4, expected.data(), w, h, w);
        scaleSmoothly(from.data(), 4, 3, 4, actual.data(), w, h, w);
        EXPECT_EQ(actual, expected) << w << "x" << h;
    }
}

std::string pathName(const ::testing::TestParamInfo<SmoothScalePath>& info) {
    switch (info.param) {
        case SmoothScalePath::Reference: return "Reference";
        case SmoothScalePath::Plain: return "Plain";
        case SmoothScalePath::Avx2: return "Avx2";
        case SmoothScalePath::Avx512: return "Avx512";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Paths, SmoothScalePaths,
                         ::testing::Values(SmoothScalePath::Reference, SmoothScalePath::Plain, SmoothScalePath::Avx2,
                                           SmoothScalePath::Avx512),
                         pathName);

}  // namespace
}  // namespace brandolis::host::testing
