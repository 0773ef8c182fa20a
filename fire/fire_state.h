// FireState: the renderer's frame-to-frame state, one module-wide instance.
#pragma once

#include <cstdint>

#include "fire/clock.h"

namespace brandolis {

// The FireBuffer is rowCount x cachedWidth cells, row-major with no gap between
// rows: rows 0 to cachedHeight - 1 mirror the host's area, row cachedHeight is
// the seed row, the last row is the floor and stays 0.
//
// Invariant: fireBuffer is non-null exactly when the remembered size is not
// 0 x 0, so a size that failed to get its buffer is never remembered.
struct FireState {
    int32_t cachedWidth;
    int32_t cachedHeight;
    int32_t rowCount;
    uint32_t* fireBuffer;
    int32_t fireDepth;
    ClockReading frameStart;
    ClockReading lastFrameEnd;
};

// The module's one FireState; all zero at load.
FireState& fireState();

// Releases the FireBuffer and zeroes every field, as at load. For tests.
void resetFireStateForTesting();

// The fire depth for an area: its height, or at most 100 rows for areas of more
// than 76,800 pixels.
int32_t fireDepthFor(int32_t width, int32_t height);

}  // namespace brandolis
