// The row-by-row pass in portable C++: working rows, their spare cells, the
// order of rows, and the plain kernel for a row.
#include "fire/propagation/rows.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "fire/host_area.h"

namespace brandolis {

namespace {

uint64_t streamZerosFrom = streamZerosFromBytes;

// Each plane row starts on a 64-byte boundary with room for its two spare
// cells on either side.
constexpr uint64_t planeAlignValues = 32;
constexpr int planeCount = 12;  // four working rows of three planes each

uint64_t planeStride(int32_t width) {
    return (uint64_t(width) + 2 + planeAlignValues - 1) / planeAlignValues * planeAlignValues + planeAlignValues;
}

// One cell as the planes hold it.
struct Split {
    uint16_t red, green, blue;
};

Split split(uint32_t cell) {
    return {uint16_t((cell >> 16) & 0xFFu), uint16_t((cell >> 8) & 0xFFu), uint16_t(cell & 0xFFu)};
}
Split at(const PlaneRow& row, int32_t x) { return {row.red[x], row.green[x], row.blue[x]}; }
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

// The seven-cell sum of one plane at column x.
uint32_t sumOfSeven(uint16_t own, const uint16_t* below, const uint16_t* source, const uint16_t* previous, int32_t x) {
    return uint32_t(own) + below[x] + source[x] + source[x - 1] + source[x - 2] + previous[x + 1] + previous[x + 2];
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

// Zeros in the planes of `channels`, spare cells included.
void clearPlanes(const PlaneRow& row, ChannelSet channels, int32_t width) {
    const size_t bytes = (size_t(width) + 4) * sizeof(uint16_t);
    if (channels & redChannel) std::memset(row.red - 2, 0, bytes);
    if (channels & greenChannel) std::memset(row.green - 2, 0, bytes);
    if (channels & blueChannel) std::memset(row.blue - 2, 0, bytes);
}

DominantLane dominantLaneFor(const CoolingRule& rule) {
    if (rule.dominantShift == 16) return DominantLane::red;
    if (rule.dominantShift == 8) return DominantLane::green;
    return DominantLane::blue;
}

}  // namespace

void setStreamZerosFromBytesForTesting(uint64_t bytes) { streamZerosFrom = bytes; }

void resetStreamZerosFromBytesForTesting() { streamZerosFrom = streamZerosFromBytes; }

uint64_t propagationScratchCells(int32_t width) {
    if (width < narrowestRowWidth) return 0;
    const uint64_t values = planeCount * planeStride(width) + planeAlignValues - 1;
    return (values + 1) / 2;  // two 16-bit values to a cell
}

ChannelSet rowKernelPlain(const RowSpan& s) {
    for (int32_t x = 0; x < s.width; ++x) {
        const Split own = split(s.cells[x]);
        Split mean;
        s.cells[x] = s.host[x] = meanCell(sumOfSeven(own.red, s.below.red, s.source.red, s.previous.red, x),
                                          sumOfSeven(own.green, s.below.green, s.source.green, s.previous.green, x),
                                          sumOfSeven(own.blue, s.below.blue, s.source.blue, s.previous.blue, x),
                                          s.dominant, s.threshold, mean);
        put(s.below, x, mean);
        put(s.ownPrevious, x, own);
    }
    return allChannels;
}

void splitRowPlain(const uint32_t* cells, const PlaneRow& row, int32_t width) {
    for (int32_t x = 0; x < width; ++x) put(row, x, split(cells[x]));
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
    if (f.width < narrowestRowWidth) {
        propagateFrameReference(f);
        return;
    }
    const int32_t w = f.width;
    const int32_t top = f.height - f.fireDepth;  // the last destination row
    // Rows above the fire depth are never written after the FireBuffer is made
    // (and never reloaded, as a reload needs the depth to be the height): zeros.
    ZeroStream zeros{};
    const bool largeRows = top > 0 && uint64_t(w) * uint64_t(top) * sizeof(uint32_t) >= streamZerosFrom;
    const bool streamZeros =
        largeRows && path.finishZeros != nullptr && f.fireDepth > 0 && (f.pitch == w || f.pitch == -int64_t(w));
    if (streamZeros) zeros = zeroStreamFor(f.pitch > 0 ? f.origin : hostRow(f.origin, f.pitch, top - 1),
                                           uint64_t(w) * uint64_t(top), f.fireDepth);
    else if (largeRows) path.clearLargeRows(f.origin, f.pitch, w, top);
    else clearRowsPlain(f.origin, f.pitch, w, top);
    if (f.fireDepth == 0) return;

    const uint64_t stride = planeStride(w);
    const uintptr_t alignBytes = planeAlignValues * sizeof(uint16_t);
    uint16_t* planes = reinterpret_cast<uint16_t*>((reinterpret_cast<uintptr_t>(f.scratch) + alignBytes - 1) &
                                                   ~(alignBytes - 1));
    auto row = [&](int k) {
        auto plane = [&](int p) { return planes + size_t(uint64_t(3 * k + p) * stride + planeAlignValues); };
        return PlaneRow{plane(0), plane(1), plane(2)};
    };
    // The four working rows change roles each row; the roles are pointers, so
    // that the rows themselves stay where they are (a swapped copy on the stack
    // is read back before its stores can be forwarded).
    const PlaneRow rows[4] = {row(0), row(1), row(2), row(3)};
    const PlaneRow* source = &rows[0];
    const PlaneRow* below = &rows[1];
    const PlaneRow* previous = &rows[2];
    const PlaneRow* ownPrevious = &rows[3];

    // The first destination row's source is the seed row, which the pass never
    // writes (its new and previous values are the same); below it, the floor.
    path.splitRow(f.buffer + size_t(f.height) * size_t(w), *source, w);
    const size_t planeBytes = size_t(w) * sizeof(uint16_t);
    for (uint16_t* PlaneRow::*plane : {&PlaneRow::red, &PlaneRow::green, &PlaneRow::blue}) {
        std::memcpy(previous->*plane, source->*plane, planeBytes);
        std::memset(below->*plane, 0, planeBytes);
    }
    // Left of column 0, by flat index: the previous values of row d's last two
    // cells. Right of the last column: the new values of row d + 2's first two.
    auto putLeftSpares = [&](const PlaneRow& plane, int32_t d) {
        const uint32_t* cells = f.buffer + size_t(d) * size_t(w);
        put(plane, -2, split(cells[w - 2]));
        put(plane, -1, split(cells[w - 1]));
    };
    auto putRightSpares = [&](const PlaneRow& plane, const PlaneRow& rowBelow) {
        put(plane, w, at(rowBelow, 0));
        put(plane, w + 1, at(rowBelow, 1));
    };
    putLeftSpares(*source, f.height - 1);
    putRightSpares(*previous, *below);

    // Rows of the host's area that overlap (|pitch| < width) must end up as if
    // written in row order, top row first; this pass finishes them bottom row
    // first. Then the kernels write each row over itself, and the rows are
    // copied out in order afterwards.
    const bool rowsOverlap = (f.pitch < 0 ? -int64_t(f.pitch) : int64_t(f.pitch)) < w;

    const DominantLane dominant = dominantLaneFor(f.rule);
    // Means never exceed 255, so any larger threshold cools every cell alike.
    const uint32_t threshold = f.rule.threshold < 256 ? f.rule.threshold : 256;
    // The channels seen so far, bottom up: the seed row's, then each row's
    // previous values as the row comes. A channel outside the set is 0 in every
    // row done, and its planes were left alone.
    auto channelsOfRow = [&](int32_t r) {
        return path.rowChannels != nullptr ? path.rowChannels(f.buffer + size_t(r) * size_t(w), w) : allChannels;
    };
    ChannelSet channels = channelsOfRow(f.height);
    // Each row's kernel tells of the next row's.
    ChannelSet ahead = channelsOfRow(f.height - 1);
    for (int32_t d = f.height - 1; d >= top; --d) {
        uint32_t* cells = f.buffer + size_t(d) * size_t(w);
        const ChannelSet arriving = ahead & ~channels;
        if (arriving != 0) {
            // The rows below have none of these channels: their planes hold 0,
            // but for the source's left spares, which are this row's own cells.
            for (const PlaneRow* row : {source, below, previous}) clearPlanes(*row, arriving, w);
            putLeftSpares(*source, d);
            channels |= arriving;
        }
        // The next row's spares: its source is this row's `below`, its row
        // below this row's source, its previous values this row's.
        if (d > top) {
            putLeftSpares(*below, d - 1);
            putRightSpares(*ownPrevious, *source);
        }
        uint32_t* host = rowsOverlap ? cells : hostRow(f.origin, f.pitch, d);
        const uint32_t* next = d > top ? cells - w : cells;
        ahead = path.kernel({cells, host, *source, *below, *previous, *ownPrevious, w, dominant, threshold, channels, next,
                             streamZeros ? &zeros : nullptr});
        std::swap(source, below);
        std::swap(previous, ownPrevious);
    }
    if (streamZeros) path.finishZeros(zeros);
    if (rowsOverlap) copyRowsToHost(f.buffer, w, f.origin, f.pitch, top, f.height);
}

void propagateFramePlain(const PropagationFrame& frame) {
    propagateByRows(frame, {rowKernelPlain, splitRowPlain, clearRowsPlain, nullptr, nullptr});
}

}  // namespace brandolis
