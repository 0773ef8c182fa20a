// SPDX-License-Identifier: MIT
// GIF palettes: exact where a frame has few colours, and close to the true
// frame on real fire, measured as per-channel error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "hosts/cli/audio/builtin_beat.h"
#include "hosts/cli/output/palette.h"
#include "hosts/cli/render_command.h"
#include "hosts/common/audio_analysis.h"
#include "hosts/common/frame_clock.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/settings_file.h"

namespace brandolis::host::testing {
namespace {

struct Error {
    double mean = 0;
    int max = 0;
};

// Per-channel absolute error of the indexed frame against the true one.
Error errorOf(const std::vector<uint32_t>& pixels, const IndexedFrame& indexed) {
    Error error;
    int64_t sum = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t got = indexed.palette.at(indexed.indices.at(i));
        for (int shift : {16, 8, 0}) {
            const int d = std::abs(int((pixels[i] >> shift) & 0xFF) - int((got >> shift) & 0xFF));
            sum += d;
            error.max = std::max(error.max, d);
        }
    }
    error.mean = double(sum) / double(pixels.size() * 3);
    return error;
}

IndexedFrame quantise(const std::vector<uint32_t>& pixels, int32_t width) {
    return quantiseFrame(pixels.data(), width, int32_t(pixels.size()) / width, width);
}

TEST(Palette, FewColoursStayExact) {
    std::vector<uint32_t> twoColours(64, 0x000000);
    twoColours[5] = 0xff6000;
    std::vector<uint32_t> allowed256;
    for (uint32_t i = 0; i < 256; ++i) allowed256.push_back(i << 16 | (i / 3) << 8);
    for (const auto& pixels : {std::vector<uint32_t>(64, 0x123456), twoColours, allowed256}) {
        const IndexedFrame indexed = quantise(pixels, 16);
        EXPECT_LE(indexed.palette.size(), kMaxPaletteSize);
        const Error error = errorOf(pixels, indexed);
        EXPECT_EQ(error.max, 0);
    }
}

TEST(Palette, HighBitsOfPixelsAreIgnored) {
    std::vector<uint32_t> pixels = {0xff102030, 0x00102030, 0x7f405060, 0x00405060};
    const IndexedFrame indexed = quantise(pixels, 2);
    EXPECT_EQ(indexed.palette.size(), 2u);
    for (uint32_t entry : indexed.palette) EXPECT_EQ(entry >> 24, 0u);
}

TEST(Palette, RespectsPitch) {
    // Two rows of two pixels, with garbage between the rows' ends and starts.
    const uint32_t area[] = {0x0000ff, 0x00ff00, 0xdeadbe, 0xff0000, 0xffffff, 0xdeadbe};
    const IndexedFrame indexed = quantiseFrame(area, 2, 2, 3);
    ASSERT_EQ(indexed.indices.size(), 4u);
    const uint32_t expected[] = {0x0000ff, 0x00ff00, 0xff0000, 0xffffff};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(indexed.palette[indexed.indices[i]], expected[i]);
}

TEST(Palette, EveryFireColourGradientStaysClose) {
    // Worst case for the default fire: every red and green pair it can mix.
    std::vector<uint32_t> pixels;
    for (uint32_t red = 0; red < 256; ++red)
        for (uint32_t green = 0; green <= 96; ++green) pixels.push_back(red << 16 | green << 8);
    const Error error = errorOf(pixels, quantise(pixels, 256));
    EXPECT_LT(error.mean, 3.0);
    EXPECT_LE(error.max, 8);
}

// Renders fire the way `render` does and measures every tenth frame.
Error worstErrorOnFire(const Colour& colour, AreaSize size) {
    const LoadedModule module = loadModule(BRANDOLIS_PLUGIN_PATH);
    TemporarySettings settings;
    module.record->start();
    settings.apply(module, colour);
    // A size change gives a fresh, empty fire whatever earlier tests drew.
    uint32_t dot = 0;
    FrameData frameData;
    module.record->drawFrame(&dot, 1, 1, 1, frameData.data());

    const AudioClip beat = makeBuiltinBeat();
    SpectrumAnalyser analyser;
    Levels first{};
    Levels second{};
    std::vector<uint32_t> area(size_t(size.width) * size.height, 0);
    Error worst;
    for (int64_t k = 0; k < 150; ++k) {
        analyser.clipLevels(beat, FrameClock{beat.sampleRate, 25, 1}.centreOf(k), first, second);
        frameData.setLevels(first, second);
        module.record->drawFrame(area.data(), size.width, size.height, size.width, frameData.data());
        if (k % 10 != 9) continue;
        const Error error = errorOf(area, quantise(area, size.width));
        worst.mean = std::max(worst.mean, error.mean);
        worst.max = std::max(worst.max, error.max);
    }
    return worst;
}

struct FireCase {
    const char* name;
    Colour colour;
};

void PrintTo(const FireCase& c, std::ostream* os) { *os << c.name; }

class FirePalette : public ::testing::TestWithParam<FireCase> {};

TEST_P(FirePalette, RenderedFramesStayClose) {
    // Most of a fire frame is black or near it, so the mean is far below the max.
    const Error error = worstErrorOnFire(GetParam().colour, {320, 240});
    RecordProperty("worst_mean_error", std::to_string(error.mean));
    RecordProperty("worst_max_error", std::to_string(error.max));
    EXPECT_LT(error.mean, 0.5);
    EXPECT_LE(error.max, 8);
}

const FireCase kFires[] = {
    {"default_red_and_orange", {0, 0, 0}},
    {"blue", {40, 120, 255}},
    {"white", {255, 255, 255}},
};

INSTANTIATE_TEST_SUITE_P(Palette, FirePalette, ::testing::ValuesIn(kFires),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brandolis::host::testing
