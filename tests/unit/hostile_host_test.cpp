// SPDX-License-Identifier: MIT
// Hosts that pass what no careful host would: tiny, aliased and far-flung areas,
// areas that move, sizes beyond any memory, allocations that fail. The host's
// memory is fenced by inaccessible pages, so a stray access faults the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "fire/fire_step.h"
#include "fire/propagation/propagation.h"
#include "fire_examples.h"
#include "guarded_pages.h"
#include "module_fixture.h"

namespace brandolis::testing {
namespace {

using HostileHost = ModuleTest;

// A host picture with bits 24-31 set: after a frame, a pixel whose top byte is
// still set was not written.
uint32_t hostPixel(int32_t r, int32_t x, int frame) {
    return 0xAB000000u | ((uint32_t(frame) * 2654435761u + uint32_t(r) * 977u + uint32_t(x) * 131u) & 0xFFFFFFu);
}

void paint(const GuardedArea& area, int frame) {
    for (int32_t r = 0; r < area.height; ++r)
        for (int32_t x = 0; x < area.width; ++x) area.at(r, x) = hostPixel(r, x, frame);
}

std::vector<uint32_t> picture(const GuardedArea& area) {
    std::vector<uint32_t> out;
    for (int32_t r = 0; r < area.height; ++r)
        for (int32_t x = 0; x < area.width; ++x) out.push_back(area.at(r, x));
    return out;
}

// Every pixel written in the last frame (top byte cleared), nothing else touched.
void expectOnlyAreaWritten(const GuardedArea& area, const char* what) {
    for (int32_t r = 0; r < area.height; ++r)
        for (int32_t x = 0; x < area.width; ++x)
            ASSERT_EQ(area.at(r, x) >> 24, 0u) << what << ": pixel " << r << "," << x << " not written";
    EXPECT_TRUE(area.outsideUntouched()) << what << ": a word outside the area changed";
}

// Frames with the host repainting its area before each; every third frame
// follows a pause, so the host's picture is taken back into the fire. Returns
// the picture after each frame.
std::vector<std::vector<uint32_t>> runFrames(const GuardedArea& area, const uint8_t* frameData, int frames,
                                             const char* what) {
    std::vector<std::vector<uint32_t>> pictures;
    for (int frame = 0; frame < frames; ++frame) {
        paint(area, frame);
        advanceClock(frame % 3 == 2 ? 250 : 20);
        EXPECT_EQ(drawFrame(area.origin, area.width, area.height, area.pitch, frameData), 1) << what;
        expectOnlyAreaWritten(area, what);
        pictures.push_back(picture(area));
    }
    return pictures;
}

int32_t draw(const GuardedArea& area, const uint8_t* frameData) {
    return drawFrame(area.origin, area.width, area.height, area.pitch, frameData);
}

void restart() {
    resetFireStateForTesting();
    fireRandomSeed(1);
    fakeNow() = {1700000000, 0};
}

// Widths and heights of 0, 1 and 2 (and one long side), with every kind of
// pitch, fenced on either side: the same pictures, and no access outside.
TEST_F(HostileHost, TinyAreasInEveryLayout) {
    const auto data = frameDataWithLevels(255, 200);
    const std::pair<int32_t, int32_t> sizes[] = {
        {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1},
        {2, 2}, {1, 9}, {9, 1}, {2, 9}, {9, 2}, {5, 2}, {6, 1},
    };
    for (auto [w, h] : sizes) {
        std::optional<std::vector<std::vector<uint32_t>>> reference;
        for (int32_t pitch : {w, w + 3, -w, -(w + 3), 64, -64}) {
            for (Fence fence : {Fence::after, Fence::before}) {
                restart();
                const std::string what =
                    std::to_string(w) + "x" + std::to_string(h) + " pitch " + std::to_string(pitch);
                GuardedArea area(w, h, pitch, fence);
                const auto pictures = runFrames(area, data.data(), 9, what.c_str());
                if (!reference) reference = pictures;
                EXPECT_EQ(pictures, *reference) << what;
            }
        }
    }
}

// Rows that overlap (pitch 0, or smaller than the width) are the host's
// business: each row is written in turn, so later rows win, and nothing
// outside the addressed words is touched.
TEST_F(HostileHost, OverlappingRowsAreWrittenInRowOrder) {
    const auto data = frameDataWithLevels(255, 255);
    constexpr int32_t w = 8, h = 5;
    restart();
    GuardedArea plain(w, h, w, Fence::after);
    std::vector<std::vector<uint32_t>> frames;
    for (int frame = 0; frame < 6; ++frame) {
        advanceClock(20);
        draw(plain, data.data());
        frames.push_back(picture(plain));
    }
    for (int32_t pitch : {0, 1, -1, 3, -3, 7, -7}) {
        for (Fence fence : {Fence::after, Fence::before}) {
            restart();
            GuardedArea area(w, h, pitch, fence, 0xFF000000u);
            for (const auto& expectedRows : frames) {
                advanceClock(20);  // no pause: the aliased picture is never read back
                EXPECT_EQ(draw(area, data.data()), 1);
                std::vector<uint32_t> expected(size_t(w + (h - 1) * std::abs(pitch)), 0xFF000000u);
                const size_t zeroRow = pitch < 0 ? size_t((h - 1) * -pitch) : 0;
                for (int32_t r = 0; r < h; ++r)
                    for (int32_t x = 0; x < w; ++x)
                        expected[zeroRow + size_t(r * pitch + x)] = expectedRows[size_t(r * w + x)];
                std::vector<uint32_t> memory(expected.size());
                for (size_t i = 0; i < memory.size(); ++i) memory[i] = area.origin[ptrdiff_t(i) - ptrdiff_t(zeroRow)];
                EXPECT_EQ(memory, expected) << "pitch " << pitch;
                EXPECT_TRUE(area.outsideUntouched()) << "pitch " << pitch;
            }
            // With pauses the fire takes up the aliased picture; it still stays inside.
            runFrames(area, data.data(), 4, "overlapping rows after pauses");
        }
    }
}

// Rows gigabytes apart, with the pitch at the ends of its range: row addresses
// must be computed at address width, never in 32 bits.
TEST_F(HostileHost, RowsFarApart) {
    if constexpr (sizeof(void*) < 8) GTEST_SKIP() << "needs a 64-bit address space";
    const auto data = frameDataWithLevels(180, 255);
    constexpr int32_t w = 7;
    for (int32_t h : {2, 3}) {
        restart();
        GuardedArea plain(w, h, w, Fence::after);
        const auto expected = runFrames(plain, data.data(), 5, "plain");
        for (int32_t pitch : {INT32_MAX, INT32_MIN, INT32_MIN + 1, 1 << 30, -(1 << 30) - 3}) {
            restart();
            GuardedArea area(w, h, pitch, Fence::after);
            EXPECT_EQ(runFrames(area, data.data(), 5, "far apart"), expected) << "pitch " << pitch << " height " << h;
        }
    }
}

// The host may hand over a different area of the same size every frame: the
// fire goes on in the new one, reloads read it, and the old one is never
// touched again (it is made inaccessible as soon as the host moves on).
TEST_F(HostileHost, AreaMovesBetweenFrames) {
    const auto data = frameDataWithLevels(120, 255);
    constexpr int32_t w = 12, h = 6;
    restart();
    GuardedArea still(w, h, w, Fence::after);
    const auto expected = runFrames(still, data.data(), 9, "one area");

    restart();
    const int32_t pitches[] = {w, -w, w + 5, -(w + 9), 40, w, -w, 100, w};
    std::unique_ptr<GuardedArea> previous;
    for (int frame = 0; frame < 9; ++frame) {
        auto area = std::make_unique<GuardedArea>(w, h, pitches[frame], frame % 2 ? Fence::before : Fence::after);
        if (previous) previous->shut();
        paint(*area, frame);
        advanceClock(frame % 3 == 2 ? 250 : 20);
        EXPECT_EQ(draw(*area, data.data()), 1);
        expectOnlyAreaWritten(*area, "moved area");
        EXPECT_EQ(picture(*area), expected[size_t(frame)]) << "frame " << frame;
        previous = std::move(area);
    }
}

// The FrameData is read only in its two level arrays: the bytes on either side
// are inaccessible, and the arrays themselves are read-only. The fire is the
// same as with an ordinary record holding the same levels.
TEST_F(HostileHost, OnlyTheLevelArraysAreRead) {
    for (Fence fence : {Fence::before, Fence::after}) {
        for (auto [w, h] : {std::pair{16, 4}, {1, 1}, {5, 0}, {33, 9}}) {
            std::vector<uint32_t> pictures[2];
            for (int variant = 0; variant < 2; ++variant) {
                restart();
                GuardedArea area(w, h, w, Fence::after);
                GuardedLevels guarded(fence);
                for (int frame = 0; frame < 8; ++frame) {
                    const auto first = uint8_t(frame * 37), second = uint8_t(255 - frame * 11);
                    guarded.set(first, second);
                    const auto plain = frameDataWithLevels(first, second);
                    advanceClock(frame % 3 == 2 ? 250 : 20);
                    draw(area, variant ? guarded.frameData : plain.data());
                    const auto frameAfter = picture(area);
                    pictures[variant].insert(pictures[variant].end(), frameAfter.begin(), frameAfter.end());
                    pictures[variant].push_back(fireRandomState());
                }
            }
            EXPECT_EQ(pictures[1], pictures[0]) << w << "x" << h;
        }
    }
}

// Sizes whose cell count, (height + 2) x width, does not fit in 32 bits, or
// would not in any product a careless driver might form. The request reaches
// the allocator exact (or not at all where it exceeds the address space), the
// refused frame touches nothing and draws nothing, and the next ordinary frame
// is the first frame of a fresh fire.
struct Recorder {
    static inline std::vector<size_t> requests;
    static inline int failuresLeft = 0;  // negative: fail every request
    static uint32_t* allocate(size_t cells) {
        requests.push_back(cells);
        if (failuresLeft != 0) {
            if (failuresLeft > 0) --failuresLeft;
            return nullptr;
        }
        return static_cast<uint32_t*>(std::calloc(cells, sizeof(uint32_t)));
    }
    static void reset(int failures) {
        requests.clear();
        failuresLeft = failures;
        setCellAllocatorForTesting(&allocate);
    }
};

void expectWorkedExampleFrame() {
    fireRandomSeed(1);
    GuardedArea area(16, 4, 16, Fence::after);
    const auto data = frameDataWithLevels(0, 0);
    EXPECT_EQ(draw(area, data.data()), 1);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(area.at(r, x), firstFrame16x4Red[size_t(r)][size_t(x)] << 16) << r << "," << x;
}

TEST_F(HostileHost, CellCountsBeyondThirtyTwoBits) {
    const auto data = frameDataWithLevels(255, 255);
    const std::pair<int32_t, int32_t> sizes[] = {
        {65536, 65534},              // exactly 2^32 cells: wraps to 0
        {65536, 65535},              // 2^32 + 65536: wraps to a small block
        {131072, 32766},             // 2^32 again, by another product
        {46341, 46341},              // width x height alone passes INT32_MAX
        {INT32_MAX, 1},              // three rows of 2^31 - 1
        {INT32_MAX, INT32_MAX - 2},  // the largest size with a row count
        {2, INT32_MAX - 2},
    };
    for (auto [w, h] : sizes) {
        restart();
        Recorder::reset(-1);
        GuardedArea nowhere(4, 4, 4, Fence::after);
        nowhere.shut();  // a refused frame must not touch the host at all
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(drawFrame(nowhere.origin, w, h, 4, data.data()), 1) << w << "x" << h;
        }
        EXPECT_EQ(fireRandomState(), 1u) << "a refused frame drew from FireRandom";
        const uint64_t cells = fireBlockCells(propagationLayoutInUse(w), w, h) + cellAlignmentSlack;
        if (cells <= SIZE_MAX / sizeof(uint32_t)) {  // a byte count the heap can be asked for
            ASSERT_EQ(Recorder::requests.size(), 2u) << w << "x" << h;
            for (size_t request : Recorder::requests) EXPECT_EQ(request, cells) << w << "x" << h;
        }
        EXPECT_EQ(fireState().fireBuffer, nullptr);
        setCellAllocatorForTesting(nullptr);
        expectWorkedExampleFrame();
    }
}

// Row counts that do not fit in 32 bits, and negative sizes: no request at all.
TEST_F(HostileHost, SizesWithoutARowCountRequestNothing) {
    const auto data = frameDataWithLevels(255, 255);
    const std::pair<int32_t, int32_t> sizes[] = {
        {1, INT32_MAX - 1}, {1, INT32_MAX}, {INT32_MAX, INT32_MAX}, {-1, 1}, {1, -1}, {INT32_MIN, 3}, {3, INT32_MIN},
    };
    for (auto [w, h] : sizes) {
        restart();
        Recorder::reset(0);
        GuardedArea nowhere(4, 4, 4, Fence::after);
        nowhere.shut();
        EXPECT_EQ(drawFrame(nowhere.origin, w, h, 4, data.data()), 1) << w << "x" << h;
        EXPECT_TRUE(Recorder::requests.empty()) << w << "x" << h;
        EXPECT_EQ(fireRandomState(), 1u);
        expectWorkedExampleFrame();
    }
}

// Memory running out on the first frame, or on a size change away from a
// burning fire, once or several times: each refused frame returns 1 and does
// nothing, the old fire is gone, and the frame that finally gets its memory is
// the first frame of a fresh fire.
TEST_F(HostileHost, AllocationFailureSkipsFramesUntilMemoryReturns) {
    const auto data = frameDataWithLevels(0, 0);
    struct Case {
        bool burningBefore;
        int failures;
    };
    const Case cases[] = {{false, 1}, {false, 3}, {true, 1}, {true, 4}};
    for (const auto& c : cases) {
        restart();
        Recorder::reset(0);
        if (c.burningBefore) {
            GuardedArea other(20, 6, 20, Fence::after);
            for (int frame = 0; frame < 5; ++frame) {
                advanceClock(20);
                draw(other, frameDataWithLevels(255, 255).data());
            }
        }
        Recorder::failuresLeft = c.failures;
        fireRandomSeed(1);
        GuardedArea area(16, 4, 16, Fence::after, 0xFF000000u);
        for (int attempt = 0; attempt < c.failures; ++attempt) {
            advanceClock(attempt % 2 ? 20 : 500);
            EXPECT_EQ(draw(area, data.data()), 1);
            EXPECT_EQ(fireState().fireBuffer, nullptr);
            EXPECT_EQ(fireRandomState(), 1u) << "a skipped frame drew from FireRandom";
            EXPECT_TRUE(area.outsideUntouched());
            EXPECT_EQ(area.at(0, 0), 0xFF000000u) << "a skipped frame wrote the area";
        }
        advanceClock(500);  // a long pause: a fresh buffer still reloads nothing
        EXPECT_EQ(draw(area, data.data()), 1);
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t x = 0; x < 16; ++x)
                EXPECT_EQ(area.at(r, x), firstFrame16x4Red[size_t(r)][size_t(x)] << 16)
                    << "burning " << c.burningBefore << ", " << c.failures << " failures: " << r << "," << x;
        EXPECT_EQ(Recorder::requests.size(), size_t(c.failures + (c.burningBefore ? 2 : 1)));
    }
}

}  // namespace
}  // namespace brandolis::testing
