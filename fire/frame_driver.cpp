// SPDX-License-Identifier: MIT
// The frame driver: size check, frame gap, reload, fire step, copy-out.
#include "fire/frame_driver.h"

#include "fire/cell_heap.h"
#include "fire/clock.h"
#include "fire/fire_state.h"
#include "fire/fire_step.h"
#include "fire/host_area.h"
#include "fire/propagation/propagation.h"
#include "settings/colour_settings.h"

namespace brandolis {

namespace {

constexpr uint32_t frameGapMilliseconds = 100;

// Replaces the FireBuffer with a zero-filled one for width x height, in the
// layout of the path in use. When the block cannot be had (memory exhausted,
// or a cell count beyond any address space) the state falls back to "no size,
// no buffer", so the next call with this size sees a change and tries again.
// Returns whether there is a buffer to draw with.
bool replaceFireBuffer(FireState& s, int32_t width, int32_t height) {
    releaseCells(s.fireBuffer);
    s.fireBuffer = nullptr;
    s.cachedWidth = width;
    s.cachedHeight = height;
    s.rowCount = height + 2;  // height < INT32_MAX - 1 is checked by the caller
    s.fireDepth = fireDepthFor(width, height);
    s.layout = propagationLayoutInUse(width);
    s.ringTop = 0;
    s.channels = 0;  // zero-filled: no channel anywhere
    s.lastFrameEnd = readClock();
    if (width == 0 && height == 0) return true;  // the empty area needs no cells

    const uint64_t cells = fireBlockCells(s.layout, width, height);
    // At least one cell, so that a remembered non-empty size always has a block.
    if (cells <= SIZE_MAX) s.fireBuffer = obtainCells(cells == 0 ? 1 : size_t(cells));
    if (s.fireBuffer == nullptr) {
        s.cachedWidth = s.cachedHeight = s.rowCount = s.fireDepth = 0;
        return false;
    }
    return true;
}

}  // namespace

int32_t drawFrame(uint32_t* origin, int32_t width, int32_t height, int32_t pitch, const uint8_t* frameData) {
    // A negative size names no area: nothing is read or written and the
    // FireState stays as it was. A height whose row count (height + 2) would
    // not fit in 32 bits can have no buffer either, and is treated the same.
    if (width < 0 || height < 0 || height > INT32_MAX - 2) return 1;

    FireState& s = fireState();
    if (width != s.cachedWidth || height != s.cachedHeight) {
        if (!replaceFireBuffer(s, width, height)) return 1;  // frame skipped
    }

    // Only a path forced between frames (tests and benchmarks) can want the
    // other layout; the move takes a new block, and without one the frame is
    // skipped.
    const FireLayout layout = propagationLayoutInUse(s.cachedWidth);
    if (layout != s.layout && !moveFireToLayout(s, layout)) return 1;

    s.frameStart = readClock();
    const bool frameGap = elapsedMilliseconds(s.lastFrameEnd, s.frameStart) > frameGapMilliseconds;
    if (frameGap && s.fireDepth == s.cachedHeight) reloadFromHost(s, origin, pitch);

    // The fire step also copies the visible rows out, each as it is finished.
    fireStep(s, frameData, colourSettings(), origin, pitch);

    s.lastFrameEnd = readClock();
    return 1;
}

}  // namespace brandolis
