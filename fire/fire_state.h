// SPDX-License-Identifier: MIT
// FireState: the renderer's frame-to-frame state, one module-wide instance.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fire/clock.h"

namespace brandolis {

// How the block behind fireBuffer holds the FireBuffer.
//
// packed: rowCount x cachedWidth packed cells, row-major with no gap between
// rows: rows 0 to cachedHeight - 1 mirror the host's area, row cachedHeight is
// the seed row, the last row is the floor and stays 0. The defining pass works
// on this form.
//
// planes: only what the fire needs. The seed row, packed (fireBlockSeedCells
// cells); then one region per channel (red, green, blue), each of
// fireDepth + 4 slots of 16-bit values: a ring of fireDepth + 2 slots for the
// fire's rows, a slot for the seed row split into planes and one of zeros for
// the floor. Rows above the fire depth are never kept: they are always 0. A
// frame writes its new row k (counted down from the top of the fire) into the
// slot of the previous frame's row k + 2, which no step needs any more, so the
// rows move two slots each frame and nothing is copied.
enum class FireLayout : uint32_t { packed, planes };

// Channels, one bit each, as the planes layout records them.
using ChannelSet = uint32_t;
constexpr ChannelSet blueChannel = 1;
constexpr ChannelSet greenChannel = 2;
constexpr ChannelSet redChannel = 4;
constexpr ChannelSet allChannels = redChannel | greenChannel | blueChannel;

// Invariant: fireBuffer is non-null exactly when the remembered size is not
// 0 x 0, so a size that failed to get its buffer is never remembered.
struct FireState {
    int32_t cachedWidth;
    int32_t cachedHeight;
    int32_t rowCount;
    uint32_t* fireBuffer;  // the block, in `layout`
    int32_t fireDepth;
    ClockReading frameStart;
    ClockReading lastFrameEnd;
    FireLayout layout;
    // planes only: the ring slot of the fire's top row (row cachedHeight -
    // fireDepth), the others following it round the ring.
    int32_t ringTop;
    // planes only: the channels that may be other than 0 in the fire's rows.
    // The planes of the others are stale, and are zeroed before they are used.
    ChannelSet channels;

    bool operator==(const FireState&) const = default;
};

// The module's one FireState; all zero at load.
FireState& fireState();

// Releases the FireBuffer and zeroes every field, as at load. For tests.
void resetFireStateForTesting();

// The fire depth for an area: its height, or at most 100 rows for areas of more
// than 76,800 pixels.
int32_t fireDepthFor(int32_t width, int32_t height);

// The cells of a block for an area in a layout, 64 bits wide: on a 32-bit
// system the count for a large area must not wrap.
uint64_t fireBlockCells(FireLayout layout, int32_t width, int32_t height);

// Cell (row, column) of the FireBuffer as defined, 0 <= row < rowCount, from
// either layout: packed cells rebuilt from the planes where the state keeps
// them. For tests and for the move between layouts; not for frames.
uint32_t fireCell(const FireState& state, int32_t row, int32_t column);

// The seed row's cells, packed, in either layout.
uint32_t* seedRow(const FireState& state);

// The planes layout's geometry. Each channel's region starts with
// planeLeadValues values, room for a vector's reads before its first slot;
// slots follow each other every planeStride(width) values, each one's column 0
// on a 64-byte boundary, with room for its spare cells on both sides and one
// value more after them.
constexpr uint64_t planeLeadValues = 32;
uint64_t planeStride(int32_t width);
// The packed seed row's place, in whole cache lines.
uint64_t fireBlockSeedCells(int32_t width);
// Slots per channel: the ring, then the seed row's slot, then the floor's.
inline int32_t planeSlotCount(int32_t fireDepth) { return fireDepth + 4; }
inline int32_t ringSlotCount(int32_t fireDepth) { return fireDepth + 2; }

// Column 0 of one slot of one channel (0 red, 1 green, 2 blue).
uint16_t* planeSlot(const FireState& state, int channel, int32_t slot);

// The ring slot that holds, between frames, row `row` of the fire
// (cachedHeight - fireDepth <= row < cachedHeight).
int32_t ringSlotOfRow(const FireState& state, int32_t row);

}  // namespace brandolis
