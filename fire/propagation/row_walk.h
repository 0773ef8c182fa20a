// SPDX-License-Identifier: MIT
// The walk over one frame's rows, bottom to top, for a row kernel: each row's
// slots in the ring, and its spare cells put in one row ahead. Each path
// compiles the walk with its own kernel in, so that a row costs no call, no
// span in memory and no setting up of the kernel's constants: at 320 wide
// those cost as much as a quarter of a row's cells.
//
// A template with internal linkage, like everything here: a vector file that
// instantiates it gets its own copy, compiled with its own instructions, and
// shares none with the rest (tests/check_kernel_symbols.sh holds it to it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fire/host_area.h"
#include "fire/propagation/rows.h"

namespace brandolis {

// Left of column 0, by flat index: the previous values of the row's own last
// two cells. Right of the last column: the new values of the first two cells
// of the row below the source. Only the planes in use: the others are never
// read.
[[gnu::always_inline]] static inline void putLeftSpares(const RowWalk& walk, uint16_t* source, const uint16_t* own) {
    for (int i = 0; i < walk.planeCount; ++i) {
        const ptrdiff_t p = walk.planes[i];
        source[p - 2] = own[p + walk.width - 2];
        source[p - 1] = own[p + walk.width - 1];
    }
}
[[gnu::always_inline]] static inline void putRightSpares(const RowWalk& walk, uint16_t* previous,
                                                         const uint16_t* below) {
    for (int i = 0; i < walk.planeCount; ++i) {
        const ptrdiff_t p = walk.planes[i];
        previous[p + walk.width] = below[p];
        previous[p + walk.width + 1] = below[p + 1];
    }
}

// Columns `from` to `from` + `columns` - 1 of the frame's rows, bottom to top;
// with `spares`, each row's spare cells are put in one row ahead, which the
// first strip of a frame (from column 0) does for all the others.
template <ChannelSet (*row)(const RowSpan&)>
[[gnu::always_inline]] static inline ChannelSet walkStrip(const RowWalk& walk, int32_t from, int32_t columns,
                                                          bool spares) {
    const int32_t ringSlots = walk.ringSlots;
    auto slot = [&](int32_t index) { return walk.red0 + index * walk.stride; };
    auto back = [&](int32_t index) { return index == 0 ? ringSlots - 1 : index - 1; };
    // The ring slots of row k's previous and new values, k counting down.
    int32_t previousIndex = walk.firstPrevious;
    int32_t newIndex = previousIndex + 2 >= ringSlots ? previousIndex + 2 - ringSlots : previousIndex + 2;
    if (spares) {
        putLeftSpares(walk, walk.seed, slot(previousIndex));
        putRightSpares(walk, walk.seed, walk.floor);
    }
    ChannelSet written = 0;
    // The rows above the bottom one: row k + 1's new and previous values, and
    // row k + 2's new ones; below the fire, the seed row and the floor.
    uint16_t* source = walk.seed;
    uint16_t* previous = walk.seed;
    uint16_t* below = walk.floor;
    for (int32_t k = walk.depth - 1; k >= 0; --k) {
        uint16_t* const own = slot(previousIndex);
        uint16_t* const out = slot(newIndex);
        previousIndex = back(previousIndex);
        newIndex = back(newIndex);
        // The next row's spares: its source is this row's out, its previous
        // values this row's own, its row below this row's source.
        if (spares && k > 0) {
            putLeftSpares(walk, out, slot(previousIndex));
            putRightSpares(walk, own, source);
        }
        written |= row({hostRow(walk.origin, walk.pitch, walk.top + k) + from, own + from, source + from, below + from,
                        previous + from, out + from, walk.green, walk.blue, columns, walk.dominant, walk.threshold,
                        walk.channels, walk.zeros});
        below = source;
        source = out;
        previous = own;
    }
    return written;
}

// A wide frame strip by strip, left to right (stripsOf in rows.h says why and
// how wide). A row reads the row below's new values only at its own column and
// the two to the left, which an earlier strip or its own has made; and the
// previous values it reads to its right, up to two columns past its strip,
// are overwritten only by the row above in the same columns, later. A function
// of its own, so that the walk of narrower frames stays as it was compiled.
template <ChannelSet (*row)(const RowSpan&)>
[[gnu::noinline]] static ChannelSet walkStrips(const RowWalk& walk) {
    ChannelSet written = walkStrip<row>(walk, 0, walk.strip, true);
    for (int32_t from = walk.strip;; from += walk.strip) {
        const int32_t rest = walk.width - from;
        const int32_t columns = rest < 2 * walk.strip ? rest : walk.strip;
        written |= walkStrip<row>(walk, from, columns, false);
        if (columns == rest) return written;
    }
}

// The frame's rows with `row`, the last (top) one last; returns the channels
// the rows wrote other than 0, or more.
template <ChannelSet (*row)(const RowSpan&)>
[[gnu::always_inline]] static inline ChannelSet walkRows(const RowWalk& walk) {
    if (stripsOf(walk.width, walk.strip) > 1) return walkStrips<row>(walk);
    return walkStrip<row>(walk, 0, walk.width, true);
}

}  // namespace brandolis
