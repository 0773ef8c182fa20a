// SPDX-License-Identifier: MIT
// The pass rearranged row by row, bottom to top, on the planes layout: the
// order of rows and their roles in the ring, which every row-by-row path
// shares, and the kernel each path brings for a row.
//
// In the defining column-by-column order, destination cell (d, x) sees the new
// values of row d + 2 at x and of row d + 1 at x, x - 1 and x - 2, the previous
// values of row d + 1 at x + 1 and x + 2, and its own previous value; nothing
// else of row d. So row d can be computed all at once once rows d + 1 and d + 2
// are done, provided the previous values of row d + 1 are still there: the
// ring keeps them, since row d's new values go into the slot of row d + 2's
// previous ones, which no later row reads.
//
// Near the ends of a row the flat-index neighbours fall into other rows: left
// of columns 0 and 1 lie the previous values of the last two cells of row d,
// right of the last two columns the new values of the first two cells of row
// d + 2. These four values are put into the two spare cells on each side of
// the source and previous slots, where a column's neighbours are read, so
// that every column of every row is computed alike. They are put there one row
// ahead, so that no vector load has to wait for the small stores that wrote
// them.
//
// Vector files include this header for its types and constants only: an inline
// function compiled there with wider instructions could be the copy the linker
// keeps for every file. tests/check_kernel_symbols.sh reads their objects to
// hold them to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fire/fire_state.h"
#include "fire/propagation/propagation.h"

namespace brandolis {

// One row of the fire as planes of 16-bit values, one per channel, so that a
// sum of seven fits a lane and no lane needs masking. Indices -2 to width + 1
// exist; the four outside the row are its spare cells. Every slot has its
// green plane the same distance after its red one, and its blue plane as far
// again: a kernel may reach every row's planes from its red ones.
struct PlaneRow {
    uint16_t* red;
    uint16_t* green;
    uint16_t* blue;
};

// Multiply-shift forms on 16-bit lanes, exact over the whole input range:
// floor(s * 9363 / 2^16) = floor(s / 7) for every sum s from 0 to 7 x 255, and
// floor(m * 59966 / 2^16) = floor(m * 915 / 1000) for every mean m from 0 to 255.
constexpr uint32_t meanOfSevenMultiplier = 9363;
constexpr uint32_t coolMultiplier = 59966;

// The dominant channel: the plane whose mean decides the cooling.
enum class DominantLane { blue, green, red };

// Zeros for the rows above the fire go out with streaming stores, past the
// caches, from this many bytes on. Below it they fit the last-level cache of
// most CPUs, where memset is as fast or faster and leaves them in cache for
// the host; above it streaming stores save the read of every line that a
// plain store would first fetch (measured at 1920 x 1080, 7.5 MB of zeros, and
// 3840 x 2160, 32 MB: memset is as fast at the first, streaming a third faster
// at the second).
constexpr uint64_t streamZerosFromBytes = uint64_t(16) << 20;

// The zeros of the rows above the fire, when these are one span of memory:
// a path that takes them writes them a few vectors at each step of its rows,
// with streaming stores, so that they go out while the fire is worked out and
// leave the caches to the fire's rows.
struct ZeroStream {
    uint32_t* next;  // on a 32-byte boundary
    uint32_t* end;   // next + a multiple of 8
    size_t perRow;   // vectors of eight cells to write during each row
};

// One destination row d for a kernel, columns 0 to width - 1, with the spare
// cells of `source` (left) and `previous` (right) already filled. `out` is
// never one of the rows read. Each row is given by its red plane; its green
// and blue planes lie `green` and `blue` values further on, the same for
// every row. (Plain pointers and offsets, as the kernels keep them: a struct
// of planes per row, copied into place, had its halves stored apart and read
// back whole, which stalled every row.)
struct RowSpan {
    uint32_t* host;            // row d of the host's area: new values out, packed
    const uint16_t* own;       // previous values of row d, read at x
    const uint16_t* source;    // new values of row d + 1, read at x, x - 1, x - 2
    const uint16_t* below;     // new values of row d + 2, read at x
    const uint16_t* previous;  // previous values of row d + 1, read at x + 1, x + 2
    uint16_t* out;             // receives row d's new values at x
    ptrdiff_t green;
    ptrdiff_t blue;
    int32_t width;
    DominantLane dominant;
    uint32_t threshold;  // a dominant mean below this cools; at most 256
    // The channels that may be other than 0 in this row's inputs. The planes
    // of the others hold anything, and are neither read nor written: a kernel
    // that reads them is given allChannels.
    ChannelSet channels;
    // The zeros still to write, or nullptr; a kernel writes up to `perRow`
    // vectors of them and moves `next` on.
    ZeroStream* zeros;
};

// One frame's rows, as row_walk.h walks them with a row kernel: the ring's
// places, the rows' order and the spare cells, and what every row shares.
struct RowWalk {
    uint32_t* origin;  // the host's area
    int32_t pitch;
    int32_t top;    // the host row of the fire's first row
    int32_t depth;  // the fire's rows
    int32_t width;
    uint16_t* red0;    // slot 0's red plane
    ptrdiff_t stride;  // from one slot to the next
    ptrdiff_t green;   // from a slot's red plane to its green one
    ptrdiff_t blue;    // and to its blue one
    int32_t ringSlots;
    int32_t firstPrevious;  // the slot of the bottom row's previous values
    uint16_t* seed;         // the seed row's planes
    uint16_t* floor;        // zeros
    ptrdiff_t planes[3];    // the planes in use, as offsets from a red plane
    int planeCount;
    DominantLane dominant;
    uint32_t threshold;
    ChannelSet channels;
    ZeroStream* zeros;
    int32_t strip;  // the columns of a strip (stripsOf), or 0 for whole rows
};

// One row: returns the channels that are other than 0 in the row it wrote, or
// more.
using RowKernel = ChannelSet (*)(const RowSpan& span);

// All the rows of a frame, bottom to top (a row kernel walked over them by
// walkRows in row_walk.h); returns the channels they wrote other than 0.
using RowsKernel = ChannelSet (*)(const RowWalk& walk);

// The kernel for every row of a frame: its dominant channel, its channels,
// whether it writes zeros and the width are the same for all of them, so the
// choice is made once a frame.
using ChooseKernelFn = RowsKernel (*)(DominantLane dominant, ChannelSet channels, bool withZeros, int32_t width);

// Splits `width` packed cells into a row's planes, all three; bits 24-31 are
// dropped. Returns the channels other than 0 among the cells.
using SplitRowFn = ChannelSet (*)(const uint32_t* cells, const PlaneRow& row, int32_t width);

// Writes zeros into `rows` host rows from row 0, `width` pixels each.
using ClearRowsFn = void (*)(uint32_t* origin, int32_t pitch, int32_t width, int32_t rows);

// Writes what the kernels left of a ZeroStream, and makes all of its stores
// visible before the frame returns.
using FinishZerosFn = void (*)(ZeroStream& zeros);

// What a row-by-row path brings of its own.
struct RowPath {
    ChooseKernelFn chooseKernel;
    SplitRowFn splitRow;
    // How the path zeroes rows above the fire that take streamZerosFromBytes
    // or more; smaller ones always go to clearRowsPlain.
    ClearRowsFn clearLargeRows;
    // A path whose kernel writes a ZeroStream brings `finishZeros`, and large
    // rows that are one span go out during the pass; otherwise they are
    // cleared before it.
    FinishZerosFn finishZeros;
    // Whether the kernel leaves absent channels alone at this frame's width;
    // if not, every channel is kept in every frame.
    bool skipsAbsentChannels;
    // Whether wide frames whose black rows are not streamed go in strips
    // (stripColumns).
    bool walksInStrips;
};

// Wide frames may be walked in strips of columns, all the fire's rows of one
// strip before the next: the rows a row reads (its own, the two below and the
// previous values of the one below) and writes then stay in the first-level
// cache, where whole rows of 1920 cells, five rows of two or three planes, do
// not. Measured on AVX-512 (Zen 5), the fire's rows alone at 1920 and 3840
// wide went from 25 to 23 µs and from 72 to 42 µs, the whole 1920 x 1080
// frame 2-3 % faster; strips of 480 gained nothing more. The SSE2 and AVX2
// paths' 1920 x 1080 frames were 8 % and 2 % slower in strips, and frames
// whose black rows are streamed (4K) slower on every path: the zeros went out
// over fewer steps of work. Those walk whole rows. A multiple of every vector
// width; the last strip takes the rest, so that none is narrower.
constexpr int32_t stripColumns = 960;

// How many strips `width` columns make with strips of `strip` columns (0 for
// none): 1 below two strips' width.
inline int32_t stripsOf(int32_t width, int32_t strip) { return strip <= 0 || width < 2 * strip ? 1 : width / strip; }

// The narrowest area the row-by-row paths take. In a row of one cell the flat
// neighbours two places away are two rows away; that goes to the reference.
constexpr int32_t narrowestRowWidth = 2;

// The whole pass, row by row, with the path's pieces, on the planes layout.
void propagateByRows(const PropagationFrame& frame, const RowPath& path);

// The portable pieces: the model for the vector ones, and what they hand rows
// too short for a vector to.
ChannelSet rowKernelPlain(const RowSpan& span);
ChannelSet rowsKernelPlain(const RowWalk& walk);
ChannelSet splitRowPlain(const uint32_t* cells, const PlaneRow& row, int32_t width);
void clearRowsPlain(uint32_t* origin, int32_t pitch, int32_t width, int32_t rows);

}  // namespace brandolis
