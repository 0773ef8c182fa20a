// SPDX-License-Identifier: MIT
// The row-by-row pass in portable C++: the ring's roles for each row, the
// spare cells, the order of rows, and the plain kernel for a row; the reload
// and the move between layouts, which work on the same planes.
#include "fire/propagation/rows.h"

#include "fire/propagation/row_walk.h"

#include <cstddef>
#include <cstring>

#include "fire/cell_heap.h"
#include "fire/host_area.h"

namespace brandolis {

namespace {

uint64_t streamZerosFrom = streamZerosFromBytes;
int32_t stripWidth = stripColumns;

// One cell as the planes hold it.
struct Split {
    uint16_t red, green, blue;
};

Split split(uint32_t cell) {
    return {uint16_t((cell >> 16) & 0xFFu), uint16_t((cell >> 8) & 0xFFu), uint16_t(cell & 0xFFu)};
}
void put(const PlaneRow& row, int32_t x, Split s) {
    row.red[x] = s.red;
    row.green[x] = s.green;
    row.blue[x] = s.blue;
}

// The new value of a cell from the sums of its seven cells, as the reference
// computes it. The multiply-shift forms keep it free of branches: a factor of
// 2^16 leaves a mean as it is, coolMultiplier cools it.
uint32_t meanCell(uint32_t redSum, uint32_t greenSum, uint32_t blueSum, DominantLane dominant, uint32_t threshold,
                  Split& mean) {
    const uint32_t red = redSum * meanOfSevenMultiplier >> 16;
    const uint32_t green = greenSum * meanOfSevenMultiplier >> 16;
    const uint32_t blue = blueSum * meanOfSevenMultiplier >> 16;
    const uint32_t decides = dominant == DominantLane::red ? red : dominant == DominantLane::green ? green : blue;
    const uint32_t factor = decides < threshold ? coolMultiplier : 0x10000u;
    mean = {uint16_t(red * factor >> 16), uint16_t(green * factor >> 16), uint16_t(blue * factor >> 16)};
    return (uint32_t(mean.red) << 16) | (uint32_t(mean.green) << 8) | mean.blue;
}

// The seven-cell sum at column x of the planes `channel` values after each
// row's red one.
uint32_t sumOfSeven(const RowSpan& s, ptrdiff_t channel, int32_t x) {
    const uint16_t* source = s.source + channel;
    const uint16_t* previous = s.previous + channel;
    return uint32_t(s.own[channel + x]) + s.below[channel + x] + source[x] + source[x - 1] + source[x - 2] +
           previous[x + 1] + previous[x + 2];
}

ChannelSet channelsIn(uint32_t orOfCells) {
    return ((orOfCells & 0xFF0000u) != 0 ? redChannel : 0) | ((orOfCells & 0x00FF00u) != 0 ? greenChannel : 0) |
           ((orOfCells & 0x0000FFu) != 0 ? blueChannel : 0);
}

// A span of `cells` zeros to be written over `rows` rows of the pass. The
// cells before the first 32-byte boundary and after the last are written here.
ZeroStream zeroStreamFor(uint32_t* first, uint64_t cells, int32_t rows) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(first);
    const uintptr_t stop = start + uintptr_t(cells) * sizeof(uint32_t);
    uintptr_t alignedStart = (start + 31) & ~uintptr_t(31);
    if (alignedStart > stop) alignedStart = stop;
    uintptr_t alignedStop = stop & ~uintptr_t(31);
    if (alignedStop < alignedStart) alignedStop = alignedStart;
    std::memset(first, 0, alignedStart - start);
    std::memset(reinterpret_cast<void*>(alignedStop), 0, stop - alignedStop);
    const size_t vectors = (alignedStop - alignedStart) / 32;
    return {reinterpret_cast<uint32_t*>(alignedStart), reinterpret_cast<uint32_t*>(alignedStop),
            (vectors + size_t(rows) - 1) / size_t(rows)};
}

DominantLane dominantLaneFor(const CoolingRule& rule) {
    if (rule.dominantShift == 16) return DominantLane::red;
    if (rule.dominantShift == 8) return DominantLane::green;
    return DominantLane::blue;
}

PlaneRow slotOf(const FireState& s, int32_t slot) {
    return {planeSlot(s, 0, slot), planeSlot(s, 1, slot), planeSlot(s, 2, slot)};
}

// Zeros in the ring's planes of `channels`, spare cells included: a channel
// that was absent has stale planes, left from frames before it went.
void clearRing(const FireState& s, ChannelSet channels) {
    const size_t values =
        size_t(planeLeadValues) + size_t(ringSlotCount(s.fireDepth)) * size_t(planeStride(s.cachedWidth));
    const size_t bytes = values * sizeof(uint16_t);
    for (int channel = 0; channel < 3; ++channel) {
        if (channels & (redChannel >> channel)) std::memset(planeSlot(s, channel, 0) - planeLeadValues, 0, bytes);
    }
}

}  // namespace

void setStreamZerosFromBytesForTesting(uint64_t bytes) { streamZerosFrom = bytes; }

void resetStreamZerosFromBytesForTesting() { streamZerosFrom = streamZerosFromBytes; }

void setStripColumnsForTesting(int32_t columns) { stripWidth = columns; }

void resetStripColumnsForTesting() { stripWidth = stripColumns; }

ChannelSet rowKernelPlain(const RowSpan& s) {
    uint32_t any = 0;
    for (int32_t x = 0; x < s.width; ++x) {
        Split mean;
        const uint32_t cell = meanCell(sumOfSeven(s, 0, x), sumOfSeven(s, s.green, x), sumOfSeven(s, s.blue, x),
                                       s.dominant, s.threshold, mean);
        s.host[x] = cell;
        s.out[x] = mean.red;
        s.out[s.green + x] = mean.green;
        s.out[s.blue + x] = mean.blue;
        any |= cell;
    }
    return channelsIn(any);
}

ChannelSet rowsKernelPlain(const RowWalk& walk) { return walkRows<rowKernelPlain>(walk); }

ChannelSet splitRowPlain(const uint32_t* cells, const PlaneRow& row, int32_t width) {
    uint32_t any = 0;
    for (int32_t x = 0; x < width; ++x) {
        put(row, x, split(cells[x]));
        any |= cells[x];
    }
    return channelsIn(any);
}

void clearRowsPlain(uint32_t* origin, int32_t pitch, int32_t width, int32_t rows) {
    if (rows <= 0 || width <= 0) return;
    // Rows that follow each other without a gap are one span: one call instead
    // of one a row.
    if (pitch == width || pitch == -int64_t(width)) {
        uint32_t* first = pitch > 0 ? origin : hostRow(origin, pitch, rows - 1);
        std::memset(first, 0, size_t(width) * size_t(rows) * sizeof(uint32_t));
        return;
    }
    for (int32_t r = 0; r < rows; ++r) std::memset(hostRow(origin, pitch, r), 0, size_t(width) * sizeof(uint32_t));
}

void propagateByRows(const PropagationFrame& f, const RowPath& path) {
    // Areas one cell wide keep the packed layout and go to the reference.
    if (f.fire->layout == FireLayout::packed) {
        propagateFrameReference(f);
        return;
    }
    FireState& s = *f.fire;
    const int32_t w = s.cachedWidth;
    const int32_t height = s.cachedHeight;
    const int32_t depth = s.fireDepth;
    const int32_t top = height - depth;  // the last destination row
    // Rows above the fire depth are never written after the FireBuffer is made
    // (and never reloaded, as a reload needs the depth to be the height): zeros.
    ZeroStream zeros{};
    const bool largeRows = top > 0 && uint64_t(w) * uint64_t(top) * sizeof(uint32_t) >= streamZerosFrom;
    const bool streamZeros =
        largeRows && path.finishZeros != nullptr && depth > 0 && (f.pitch == w || f.pitch == -int64_t(w));
    if (streamZeros)
        zeros = zeroStreamFor(f.pitch > 0 ? f.origin : hostRow(f.origin, f.pitch, top - 1), uint64_t(w) * uint64_t(top),
                              depth);
    else if (largeRows)
        path.clearLargeRows(f.origin, f.pitch, w, top);
    else
        clearRowsPlain(f.origin, f.pitch, w, top);
    if (depth == 0) return;

    // Row k of the fire (row top + k) was in slot ringTop + k and goes into
    // slot ringTop + k + 2, round the ring.
    const int32_t ringSlots = ringSlotCount(depth);
    // The slots' places are worked out once a frame, not once a row: the
    // lookups through the FireState cost as much as a row's cells at 320 wide.
    uint16_t* const red0 = planeSlot(s, 0, 0);
    const ptrdiff_t stride = ptrdiff_t(planeStride(w));
    const ptrdiff_t green = planeSlot(s, 1, 0) - red0;
    const ptrdiff_t blue = planeSlot(s, 2, 0) - red0;
    uint16_t* const seed = red0 + ringSlots * stride;
    uint16_t* const floor = red0 + (ringSlots + 1) * stride;  // never written: zeros from the block's start

    // The seed row is the first row's source, new and previous alike (the pass
    // never writes it), and the second row's row below.
    ChannelSet channels = s.channels | path.splitRow(seedRow(s), {seed, seed + green, seed + blue}, w);
    if (!path.skipsAbsentChannels) channels = allChannels;
    const ChannelSet arriving = channels & ~s.channels;
    if (arriving != 0) clearRing(s, arriving);

    // Only the planes in use: the others are never read.
    RowWalk walk{f.origin,
                 f.pitch,
                 top,
                 depth,
                 w,
                 red0,
                 stride,
                 green,
                 blue,
                 ringSlots,
                 (s.ringTop + depth - 1) % ringSlots,
                 seed,
                 floor,
                 {},
                 0,
                 dominantLaneFor(f.rule),
                 // Means never exceed 255, so any larger threshold cools every cell alike.
                 f.rule.threshold < 256 ? f.rule.threshold : 256,
                 channels,
                 streamZeros ? &zeros : nullptr,
                 path.walksInStrips && !streamZeros ? stripWidth : 0};
    if (channels & redChannel) walk.planes[walk.planeCount++] = 0;
    if (channels & greenChannel) walk.planes[walk.planeCount++] = green;
    if (channels & blueChannel) walk.planes[walk.planeCount++] = blue;

    // Rows of the host's area that overlap (|pitch| < width) must end up as if
    // written in row order, top row first; this pass finishes them bottom row
    // first, so they are written once more, in order, afterwards.
    const bool rowsOverlap = (f.pitch < 0 ? -int64_t(f.pitch) : int64_t(f.pitch)) < w;

    const ChannelSet written = path.chooseKernel(walk.dominant, channels, streamZeros, w)(walk);
    s.ringTop = (s.ringTop + 2) % ringSlots;
    // A kernel that reads every plane keeps them all up to date.
    s.channels = path.skipsAbsentChannels ? written & channels : allChannels;
    if (streamZeros) path.finishZeros(zeros);
    if (rowsOverlap) {
        for (int32_t r = top; r < height; ++r) {
            uint32_t* host = hostRow(f.origin, f.pitch, r);
            for (int32_t x = 0; x < w; ++x) host[x] = fireCell(s, r, x);
        }
    }
}

void propagateFramePlain(const PropagationFrame& frame) {
    propagateByRows(frame, {[](DominantLane, ChannelSet, bool, int32_t) -> RowsKernel { return rowsKernelPlain; },
                            splitRowPlain, clearRowsPlain, nullptr, false, false});
}

void reloadFromHost(FireState& s, const uint32_t* origin, int32_t pitch) {
    const int32_t w = s.cachedWidth;
    if (w == 0) return;
    if (s.layout == FireLayout::packed) {
        for (int32_t r = 0; r < s.cachedHeight; ++r) {
            std::memcpy(s.fireBuffer + size_t(r) * size_t(w), hostRow(const_cast<uint32_t*>(origin), pitch, r),
                        size_t(w) * sizeof(uint32_t));
        }
        return;
    }
    ChannelSet channels = 0;
    for (int32_t r = 0; r < s.cachedHeight; ++r) {
        channels |= splitRowPlain(hostRow(const_cast<uint32_t*>(origin), pitch, r), slotOf(s, ringSlotOfRow(s, r)), w);
    }
    s.channels = channels;
}

bool moveFireToLayout(FireState& s, FireLayout layout) {
    if (s.layout == layout || s.fireBuffer == nullptr) {
        s.layout = layout;
        return true;
    }
    const uint64_t cells = fireBlockCells(layout, s.cachedWidth, s.cachedHeight);
    if (cells > SIZE_MAX) return false;
    FireState moved = s;
    moved.layout = layout;
    moved.ringTop = 0;
    moved.channels = allChannels;
    moved.fireBuffer = obtainCells(cells == 0 ? 1 : size_t(cells));
    if (moved.fireBuffer == nullptr) return false;
    const int32_t w = s.cachedWidth;
    if (layout == FireLayout::packed) {
        for (int32_t r = 0; r < s.rowCount; ++r)
            for (int32_t x = 0; x < w; ++x) moved.fireBuffer[size_t(r) * size_t(w) + size_t(x)] = fireCell(s, r, x);
    } else {
        std::memcpy(seedRow(moved), seedRow(s), size_t(w) * sizeof(uint32_t));
        for (int32_t r = s.cachedHeight - s.fireDepth; r < s.cachedHeight; ++r) {
            const PlaneRow slot = slotOf(moved, ringSlotOfRow(moved, r));
            for (int32_t x = 0; x < w; ++x) put(slot, x, split(fireCell(s, r, x)));
        }
    }
    releaseCells(s.fireBuffer);
    s = moved;
    return true;
}

}  // namespace brandolis
