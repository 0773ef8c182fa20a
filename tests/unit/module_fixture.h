// SPDX-License-Identifier: MIT
// A fixture that puts the module back into its load-time state around each test,
// with a hand-driven clock, so frame timing is exact and nothing sleeps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <brandolis/brandolis.h>

#include "fire/cell_heap.h"
#include "fire/clock.h"
#include "fire/fire_random.h"
#include "fire/fire_state.h"
#include "fire/frame_driver.h"
#include "fire/host_area.h"
#include "settings/colour_settings.h"

namespace brandolis::testing {

// The clock tests read: starts at an arbitrary moment and moves only when told.
inline ClockReading& fakeNow() {
    static ClockReading now{1700000000, 0};
    return now;
}

inline void advanceClock(uint32_t milliseconds) {
    ClockReading& now = fakeNow();
    const uint64_t ms = uint64_t(now.milliseconds) + milliseconds;
    now.seconds = int32_t(uint32_t(now.seconds) + uint32_t(ms / 1000));
    now.milliseconds = uint16_t(ms % 1000);
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetFireStateForTesting();
        setColourSettingsForTesting({});
        setCellAllocatorForTesting(nullptr);
        fakeNow() = {1700000000, 0};
        setClockSourceForTesting([] { return fakeNow(); });
        fireRandomSeed(1);
    }
    void TearDown() override {
        resetFireStateForTesting();
        setClockSourceForTesting(nullptr);
        setCellAllocatorForTesting(nullptr);
        setColourSettingsForTesting({});
        fireRandomSeed(1);
    }
};

// A host pixel area with room around it, so writes outside the area show.
struct HostArea {
    HostArea(int32_t width, int32_t height, int32_t pitch, uint32_t fill = 0xDEADBEEFu)
        : width(width), height(height), pitch(pitch) {
        const int64_t span = int64_t(pitch < 0 ? -pitch : pitch);
        const int64_t rows = height > 0 ? height : 1;
        words.assign(size_t(span * rows + width + 2 * guard), fill);
        // With a negative pitch row 0 is the last row in memory.
        const int64_t first = pitch < 0 ? span * (rows - 1) : 0;
        origin = words.data() + guard + first;
    }
    uint32_t& at(int32_t r, int32_t x) { return hostRow(origin, pitch, r)[x]; }
    int32_t draw(const uint8_t* frameData) { return drawFrame(origin, width, height, pitch, frameData); }

    static constexpr int64_t guard = 16;
    int32_t width, height, pitch;
    std::vector<uint32_t> words;
    uint32_t* origin;
};

// Every cell of the FireBuffer as defined, row-major, rebuilt from the layout
// the FireState keeps it in; empty when there is no buffer.
inline std::vector<uint32_t> fireBufferCells() {
    const FireState& s = fireState();
    std::vector<uint32_t> cells;
    if (s.fireBuffer == nullptr) return cells;
    for (int32_t r = 0; r < s.rowCount; ++r)
        for (int32_t x = 0; x < s.cachedWidth; ++x) cells.push_back(fireCell(s, r, x));
    return cells;
}

// A zeroed FrameData; level arrays filled with `level`.
inline std::vector<uint8_t> frameDataWithLevels(uint8_t first, uint8_t second) {
    std::vector<uint8_t> data(BRANDOLIS_FRAME_DATA_MIN_SIZE, 0);
    for (int k = 0; k < BRANDOLIS_LEVEL_COUNT; ++k) {
        data[BRANDOLIS_FIRST_LEVELS_OFFSET + k] = first;
        data[BRANDOLIS_SECOND_LEVELS_OFFSET + k] = second;
    }
    return data;
}

}  // namespace brandolis::testing
