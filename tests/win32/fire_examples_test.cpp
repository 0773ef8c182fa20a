// SPDX-License-Identifier: MIT
// The fire's worked examples, drawn by the DLL straight after it is loaded.
#include "fire_examples.h"
#include "dll_host.h"

namespace brandolis::win32test {
namespace {

using testing::cell00AfterFrame2;
using testing::firstFrame16x4CooledRed;
using testing::firstFrame16x4Red;
using testing::visibleRow8x1AfterFrame6;

using FireExamplesTest = DllTest;

// Draws small fires through a freshly loaded DLL and compares the pixels with worked values. Red
// sits in bits 16 to 23 of a pixel: redRows cuts the flat area into rows of that byte, and
// expectOnlyRed covers the other bits. The expected numbers depend on the module's state, so the
// order of loading settings, starting and drawing is part of each example.
std::vector<std::vector<uint32_t>> redRows(const std::vector<uint32_t>& area, int32_t width) {
    std::vector<std::vector<uint32_t>> rows;
    for (size_t at = 0; at < area.size(); at += size_t(width)) {
        std::vector<uint32_t> row;
        for (int32_t x = 0; x < width; ++x) row.push_back((area[at + size_t(x)] >> 16) & 0xFFu);
        rows.push_back(row);
    }
    return rows;
}

// The mask keeps every bit but red's: 0x00C80000 passes, 0x00C80100 fails for its green.
void expectOnlyRed(const std::vector<uint32_t>& area) {
    for (uint32_t pixel : area) EXPECT_EQ(pixel & 0xFF00FFFFu, 0u) << std::hex << pixel;
}

TEST_F(FireExamplesTest, FirstFrameAfterLoadNeedsNoStart) {
    // Filled with ones so that a pixel drawFrame did not write would fail the check for red alone.
    std::vector<uint32_t> area(16 * 4, 0xFFFFFFFFu);
    ASSERT_EQ(draw(area, 16, 4, frameData()), 1);
    EXPECT_EQ(redRows(area, 16), firstFrame16x4Red);
    expectOnlyRed(area);
}

TEST_F(FireExamplesTest, StartRepeatsTheFirstFrame) {
    std::vector<uint32_t> area(16 * 4);
    draw(area, 16, 4, frameData());
    std::vector<uint32_t> tiny(1);
    draw(tiny, 1, 1, frameData());  // a size change: the next 16 x 4 frame starts black
    // The size change clears the picture but not the random sequence. Without this call the new
    // fire would draw on later numbers and burn in other cells.
    entries.start();
    draw(area, 16, 4, frameData());
    EXPECT_EQ(redRows(area, 16), firstFrame16x4Red);
}

TEST_F(FireExamplesTest, LoadedZerosCoolEverything) {
    const std::string path = scratchPath("zeros.ini");
    writeTextFile(path, "[Brandolis]\r\nRed(0-255)=0\r\nGreen(0-255)=0\r\nBlue(0-255)=0\r\n");
    ASSERT_EQ(entries.loadSettings(path.c_str()), 1);
    std::vector<uint32_t> area(16 * 4);
    draw(area, 16, 4, frameData());
    const auto rows = redRows(area, 16);
    // Just the cells listed in the example are compared, not the whole frame.
    for (const auto& known : firstFrame16x4CooledRed) {
        EXPECT_EQ(rows[size_t(known.row)][size_t(known.column)], known.red) << known.row << "," << known.column;
    }
    expectOnlyRed(area);
}

TEST_F(FireExamplesTest, EightByOneOverSixFrames) {
    // Loading a file that does not exist yet gives the same colours as zeros.
    ASSERT_EQ(entries.loadSettings(scratchPath("absent.ini").c_str()), 1);
    std::vector<uint32_t> area(8);
    const std::vector<uint8_t> loud = frameData(255, 255);
    for (int frame = 1; frame <= 6; ++frame) {
        draw(area, 8, 1, loud);
        // Checked in passing because later frames draw over this cell. Each frame builds on the
        // one before, so all six must be drawn in order.
        if (frame == 2) {
            EXPECT_EQ(area[0], cell00AfterFrame2);
        }
    }
    EXPECT_EQ(area, visibleRow8x1AfterFrame6);
}

}  // namespace
}  // namespace brandolis::win32test
