// The frame driver: size check, frame gap, reload, fire step, copy-out.
#include "fire/frame_driver.h"

#include <cstring>

#include "fire/cell_heap.h"
#include "fire/clock.h"
#include "fire/fire_state.h"
#include "fire/fire_step.h"
#include "fire/host_area.h"
#include "settings/colour_settings.h"

namespace brandolis {

namespace {

constexpr uint32_t frameGapMilliseconds = 100;

// Replaces the FireBuffer with a zero-filled one for width x height. When the
// block cannot be had (memory exhausted, or a cell count beyond any address
// space) the state falls back to "no size, no buffer", so the next call with
// this size sees a change and tries again. Returns whether there is a buffer
// to draw with.
bool replaceFireBuffer(FireState& s, int32_t width, int32_t height) {
    releaseCells(s.fireBuffer);
    s.fireBuffer = nullptr;
    s.cachedWidth = width;
    s.cachedHeight = height;
    s.rowCount = height + 2;  // height < INT32_MAX - 1 is checked by the caller
    s.fireDepth = fireDepthFor(width, height);
    s.lastFrameEnd = readClock();
    if (width == 0 && height == 0) return true;  // the empty area needs no cells

    // 64-bit products: 70000 x 70000 must not wrap to a small block.
    const uint64_t cells = uint64_t(width) * uint64_t(s.rowCount);
    const uint64_t total = cells + fireStepScratchCells(width);
    // At least one cell, so that a remembered non-empty size always has a block.
    if (total <= SIZE_MAX) s.fireBuffer = obtainCells(total == 0 ? 1 : size_t(total));
    if (s.fireBuffer == nullptr) {
        s.cachedWidth = s.cachedHeight = s.rowCount = s.fireDepth = 0;
        return false;
    }
    return true;
}

void reloadVisibleRows(const FireState& s, uint32_t* origin, int32_t pitch) {
    const size_t width = size_t(s.cachedWidth);
    if (width == 0) return;
    for (int32_t r = 0; r < s.cachedHeight; ++r) {
        std::memcpy(s.fireBuffer + size_t(r) * width, hostRow(origin, pitch, r), width * sizeof(uint32_t));
    }
}

}  // namespace

int32_t drawFrame(uint32_t* origin, int32_t width, int32_t height, int32_t pitch,
                  const uint8_t* frameData) {
    // A negative size names no area: nothing is read or written and the
    // FireState stays as it was. A height whose row count (height + 2) would
    // not fit in 32 bits can have no buffer either, and is treated the same.
    if (width < 0 || height < 0 || height > INT32_MAX - 2) return 1;

    FireState& s = fireState();
    if (width != s.cachedWidth || height != s.cachedHeight) {
        if (!replaceFireBuffer(s, width, height)) return 1;  // frame skipped
    }

    s.frameStart = readClock();
    const bool frameGap = elapsedMilliseconds(s.lastFrameEnd, s.frameStart) > frameGapMilliseconds;
    if (frameGap && s.fireDepth == s.cachedHeight) reloadVisibleRows(s, origin, pitch);

    // The fire step also copies the visible rows out, each as it is finished.
    fireStep(s, frameData, colourSettings(), origin, pitch);

    s.lastFrameEnd = readClock();
    return 1;
}

}  // namespace brandolis
