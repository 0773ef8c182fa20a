// SPDX-License-Identifier: MIT
// The module-wide FireState, and the FireBuffer's two layouts.
#include "fire/fire_state.h"

#include <algorithm>

#include "fire/cell_heap.h"

namespace brandolis {

namespace {

FireState state{};

// The FireBuffer goes with the module: without this, a host that unloads the
// module and loads it again loses one buffer each time. A destructor function
// rather than a static object's destructor, which would register itself by
// running code when the module loads.
__attribute__((destructor)) void releaseFireBufferAtUnload() {
    releaseCells(state.fireBuffer);
    state.fireBuffer = nullptr;
}

// A region starts with a lead of its own, for reads before its first slot;
// the reads before any other slot's column 0 fall into the slot before it,
// past the cells it uses.
uint64_t channelRegionValues(int32_t width, int32_t fireDepth) {
    return planeLeadValues + uint64_t(planeSlotCount(fireDepth)) * planeStride(width);
}

}  // namespace

FireState& fireState() { return state; }

void resetFireStateForTesting() {
    releaseCells(state.fireBuffer);
    state = FireState{};
}

int32_t fireDepthFor(int32_t width, int32_t height) {
    if (int64_t(width) * height > 76800) return std::min(100, height);
    return height;
}

uint64_t planeStride(int32_t width) {
    // Column 0 to width + 2 (the spare cells and one more, which a vector
    // read at x + 3 reaches and never uses), and the next slot's two spare
    // cells before its column 0, rounded up to whole cache lines.
    return (uint64_t(width) + 5 + planeLeadValues - 1) / planeLeadValues * planeLeadValues;
}

uint64_t fireBlockSeedCells(int32_t width) { return (uint64_t(width) + 15) / 16 * 16; }

uint64_t fireBlockCells(FireLayout layout, int32_t width, int32_t height) {
    if (layout == FireLayout::packed) return uint64_t(width) * (uint64_t(height) + 2);
    const uint64_t values = 3 * channelRegionValues(width, fireDepthFor(width, height));
    return fireBlockSeedCells(width) + values / 2;  // two 16-bit values to a cell
}

uint32_t* seedRow(const FireState& s) {
    if (s.layout == FireLayout::packed) return s.fireBuffer + size_t(s.cachedHeight) * size_t(s.cachedWidth);
    return s.fireBuffer;
}

uint16_t* planeSlot(const FireState& s, int channel, int32_t slot) {
    uint16_t* planes = reinterpret_cast<uint16_t*>(s.fireBuffer + fireBlockSeedCells(s.cachedWidth));
    const uint64_t at = uint64_t(channel) * channelRegionValues(s.cachedWidth, s.fireDepth) +
                        uint64_t(slot) * planeStride(s.cachedWidth) + planeLeadValues;
    return planes + size_t(at);
}

int32_t ringSlotOfRow(const FireState& s, int32_t row) {
    const int32_t k = row - (s.cachedHeight - s.fireDepth);
    return int32_t((int64_t(s.ringTop) + k) % ringSlotCount(s.fireDepth));
}

uint32_t fireCell(const FireState& s, int32_t row, int32_t column) {
    if (s.layout == FireLayout::packed) return s.fireBuffer[size_t(row) * size_t(s.cachedWidth) + size_t(column)];
    if (row == s.cachedHeight) return seedRow(s)[column];
    if (row > s.cachedHeight || row < s.cachedHeight - s.fireDepth) return 0;  // the floor; rows above the fire
    const int32_t slot = ringSlotOfRow(s, row);
    uint32_t cell = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const ChannelSet bit = redChannel >> channel;
        if (s.channels & bit) cell |= uint32_t(planeSlot(s, channel, slot)[column] & 0xFFu) << (16 - 8 * channel);
    }
    return cell;
}

}  // namespace brandolis
