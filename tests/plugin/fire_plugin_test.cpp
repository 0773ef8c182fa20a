// SPDX-License-Identifier: MIT
// The fire through the plugin, as a host sees it: the worked examples, and what
// start, stubEntry and the FrameData's other bytes do (nothing but what they must).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "fire_examples.h"
#include "plugin_host.h"

namespace brandolis::testing {
namespace {

std::vector<uint8_t> levels(uint8_t level, uint8_t outside = 0) {
    std::vector<uint8_t> data(BRANDOLIS_FRAME_DATA_MIN_SIZE + 32, outside);
    std::fill_n(data.begin() + BRANDOLIS_FIRST_LEVELS_OFFSET, 2 * BRANDOLIS_LEVEL_COUNT, level);
    return data;
}

TEST(PluginFire, FirstFrameAfterLoadIsTheWorkedExample) {
    const ModuleRecord* m = loadFreshPlugin();
    ASSERT_NE(m, nullptr);
    std::vector<uint32_t> area(16 * 4, 0xFFFFFFFFu);
    const auto data = levels(0);
    EXPECT_EQ(m->drawFrame(area.data(), 16, 4, 16, data.data()), 1);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(area[size_t(r * 16 + x)], firstFrame16x4Red[r][x] << 16) << r << "," << x;
}

// Loads settings 0, 0, 0 from a file, as a host would: everything cools from then on.
void loadZeroSettings(const ModuleRecord* m) {
    const auto path = std::filesystem::temp_directory_path() / ("brandolis-zero-" + std::to_string(getpid()) + ".ini");
    std::ofstream(path) << "[Brandolis]\nRed(0-255)=0\nGreen(0-255)=0\nBlue(0-255)=0\n";
    EXPECT_EQ(m->loadSettings(path.c_str()), 1);
    std::filesystem::remove(path);
}

TEST(PluginFire, FirstFrameCooledByLoadedSettings) {
    const ModuleRecord* m = loadFreshPlugin();
    ASSERT_NE(m, nullptr);
    loadZeroSettings(m);
    std::vector<uint32_t> area(16 * 4, 0);
    m->drawFrame(area.data(), 16, 4, 16, levels(0).data());
    for (const auto& known : firstFrame16x4CooledRed)
        EXPECT_EQ(area[size_t(known.row * 16 + known.column)], known.red << 16) << known.row << "," << known.column;
}

TEST(PluginFire, EightByOneSequence) {
    const ModuleRecord* m = loadFreshPlugin();
    ASSERT_NE(m, nullptr);
    loadZeroSettings(m);
    m->start();
    std::vector<uint32_t> row(8, 0);
    const auto data = levels(255);
    for (int frame = 1; frame <= 6; ++frame) {
        m->drawFrame(row.data(), 8, 1, 8, data.data());
        if (frame == 2) {
            EXPECT_EQ(row[0], cell00AfterFrame2);
        }
    }
    EXPECT_EQ(row, visibleRow8x1AfterFrame6);
}

// A run of frames with calls between them that must change nothing: start on
// another thread, stubEntry with arguments, FrameData bytes outside the arrays.
std::vector<uint32_t> runFrames(const ModuleRecord* m, bool meddle) {
    std::vector<uint32_t> area(24 * 10, 0);
    m->drawFrame(area.data(), 1, 1, 1, levels(0).data());  // a size change clears any earlier fire
    m->start();
    for (int frame = 0; frame < 12; ++frame) {
        if (meddle) {
            m->stubEntry();
            using StubWithArguments = int32_t (*)(int, int, int, int);
            reinterpret_cast<StubWithArguments>(reinterpret_cast<void*>(m->stubEntry))(1, 2, 3, 4);
            std::thread([m] { m->start(); }).join();
        }
        m->drawFrame(area.data(), 24, 10, 24, levels(uint8_t(frame * 20), meddle ? uint8_t(frame * 37 + 1) : 0).data());
    }
    return area;
}

TEST(PluginFire, OnlyTheLevelArraysAndTheCallingThreadsSeedMatter) {
    const ModuleRecord* m = loadPlugin();
    ASSERT_NE(m, nullptr);
    const auto plain = runFrames(m, false);
    EXPECT_EQ(runFrames(m, true), plain);
    bool burning = false;
    for (uint32_t pixel : plain) burning |= pixel != 0;
    EXPECT_TRUE(burning);
}

}  // namespace
}  // namespace brandolis::testing
