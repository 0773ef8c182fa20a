// The row-by-row pass in portable C++: working rows, row ends, the order of
// rows, and the plain kernel for a row's interior.
#include "fire/propagation_rows.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "fire/frame_driver.h"

namespace brandolis {

namespace {

// Plane rows start on 64-byte boundaries; the extra line between planes keeps
// them from sharing low address bits (which would make loads wait on stores to
// another plane).
constexpr uint64_t planeAlignCells = 16;
constexpr int planeCount = 6;  // three working rows of two planes each

uint64_t planeStride(int32_t width) {
    return (uint64_t(width) + planeAlignCells - 1) / planeAlignCells * planeAlignCells + planeAlignCells;
}

// One cell as the planes hold it.
struct Split {
    uint32_t rb;
    uint32_t g;
};

Split split(uint32_t cell) { return {cell & rbSplitMask, (cell >> 8) & 0xFFu}; }
Split at(const PlaneRow& row, int32_t x) { return {row.rb[x], row.g[x]}; }
void put(const PlaneRow& row, int32_t x, Split s) {
    row.rb[x] = s.rb;
    row.g[x] = s.g;
}
uint32_t pack(Split s) { return s.rb | (s.g << 8); }

// The new value of a cell from its seven cells, as the reference computes it.
Split meanCell(const Split (&seven)[7], DominantLane dominant, uint32_t threshold) {
    uint32_t rb = 0, g = 0;
    for (const Split& s : seven) {
        rb += s.rb;
        g += s.g;
    }
    uint32_t red = meanOfSeven(rb >> 16), green = meanOfSeven(g), blue = meanOfSeven(rb & 0xFFFFu);
    const uint32_t decides = dominant == DominantLane::red ? red : dominant == DominantLane::green ? green : blue;
    if (decides < threshold) {
        red = cool(red);
        green = cool(green);
        blue = cool(blue);
    }
    return {blue | (red << 16), green};
}

DominantLane dominantLaneFor(const CoolingRule& rule) {
    if (rule.dominantShift == 16) return DominantLane::red;
    if (rule.dominantShift == 8) return DominantLane::green;
    return DominantLane::blue;
}

}  // namespace

uint64_t propagationScratchCells(int32_t width) {
    if (width < narrowestRowWidth) return 0;
    return planeCount * planeStride(width) + planeAlignCells - 1;
}

void rowKernelPlain(const RowSpan& s) {
    for (int32_t x = s.begin; x < s.end; ++x) {
        const Split own = split(s.cells[x]);
        const Split seven[7] = {at(s.below, x),      own,
                                at(s.source, x),     at(s.source, x - 1), at(s.source, x - 2),
                                at(s.previous, x + 1), at(s.previous, x + 2)};
        const Split m = meanCell(seven, s.dominant, s.threshold);
        s.cells[x] = s.host[x] = pack(m);
        put(s.below, x, m);
        put(s.previous, x, own);
    }
}

void clearRowsPlain(uint32_t* origin, int32_t pitch, int32_t width, int32_t rows) {
    for (int32_t r = 0; r < rows; ++r) std::memset(hostRow(origin, pitch, r), 0, size_t(width) * sizeof(uint32_t));
}

void propagateByRows(const PropagationFrame& f, RowKernel kernel, ClearRowsFn clearRows) {
    if (f.width < narrowestRowWidth) {
        propagateFrameReference(f);
        return;
    }
    const int32_t w = f.width;
    const int32_t top = f.height - f.fireDepth;  // the last destination row
    // Rows above the fire depth are never written after the FireBuffer is made
    // (and never reloaded, as a reload needs the depth to be the height): zeros.
    clearRows(f.origin, f.pitch, w, top);
    if (f.fireDepth == 0) return;

    const uint64_t stride = planeStride(w);
    const uintptr_t alignBytes = planeAlignCells * sizeof(uint32_t);
    uint32_t* planes = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(f.scratch) + alignBytes - 1) &
                                                   ~(alignBytes - 1));
    auto plane = [&](int k) { return planes + size_t(uint64_t(k) * stride); };
    PlaneRow source{plane(0), plane(1)};
    PlaneRow below{plane(2), plane(3)};
    PlaneRow previous{plane(4), plane(5)};

    // The first destination row's source is the seed row, which the pass never
    // writes (its new and previous values are the same); below it, the floor.
    const uint32_t* seed = f.buffer + size_t(f.height) * size_t(w);
    for (int32_t x = 0; x < w; ++x) {
        put(source, x, split(seed[x]));
        put(previous, x, split(seed[x]));
        put(below, x, {0, 0});
    }

    // Rows of the host's area that overlap (|pitch| < width) must end up as if
    // written in row order, top row first; this pass finishes them bottom row
    // first. Then the kernels write each row over itself, and the rows are
    // copied out in order afterwards.
    const bool rowsOverlap = (f.pitch < 0 ? -int64_t(f.pitch) : int64_t(f.pitch)) < w;

    const DominantLane dominant = dominantLaneFor(f.rule);
    // Means never exceed 255, so any larger threshold cools every cell alike.
    const uint32_t threshold = f.rule.threshold < 256 ? f.rule.threshold : 256;
    const int32_t last = w - 1;
    for (int32_t d = f.height - 1; d >= top; --d) {
        uint32_t* cells = f.buffer + size_t(d) * size_t(w);
        uint32_t* host = rowsOverlap ? cells : hostRow(f.origin, f.pitch, d);

        // The row ends go first: past the row's start their neighbours are the
        // previous values at the end of this same row, past its end the new
        // values at the start of row d + 2, and the interior overwrites some
        // of what they read.
        const Split own[4] = {split(cells[0]), split(cells[1]), split(cells[last - 1]), split(cells[last])};
        const Split ends[4] = {
            meanCell({at(below, 0), own[0], at(source, 0), own[3], own[2], at(previous, 1), at(previous, 2)},
                     dominant, threshold),
            meanCell({at(below, 1), own[1], at(source, 1), at(source, 0), own[3], at(previous, 2), at(previous, 3)},
                     dominant, threshold),
            meanCell({at(below, last - 1), own[2], at(source, last - 1), at(source, last - 2), at(source, last - 3),
                      at(previous, last), at(below, 0)},
                     dominant, threshold),
            meanCell({at(below, last), own[3], at(source, last), at(source, last - 1), at(source, last - 2),
                      at(below, 0), at(below, 1)},
                     dominant, threshold),
        };

        kernel({cells, host, source, below, previous, 2, last - 1, dominant, threshold});

        const int32_t endColumns[4] = {0, 1, last - 1, last};
        for (int i = 0; i < 4; ++i) {
            const int32_t x = endColumns[i];
            cells[x] = host[x] = pack(ends[i]);
            put(below, x, ends[i]);
            put(previous, x, own[i]);
        }
        // Row d becomes the next source; row d + 1's planes take row d - 1.
        std::swap(source, below);
    }
    if (rowsOverlap) {
        for (int32_t r = top; r < f.height; ++r) {
            std::memcpy(hostRow(f.origin, f.pitch, r), f.buffer + size_t(r) * size_t(w), size_t(w) * sizeof(uint32_t));
        }
    }
}

void propagateFramePlain(const PropagationFrame& frame) { propagateByRows(frame, rowKernelPlain, clearRowsPlain); }

}  // namespace brandolis
