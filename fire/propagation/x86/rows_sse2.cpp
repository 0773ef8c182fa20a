// The row-by-row pass eight cells at a time with SSE2, which every x86-64 CPU
// has: the scheme of the AVX2 kernel on 128-bit vectors, with the byte
// shuffles and blends SSE2 lacks spelled out in shifts, packs and masks.
#include <emmintrin.h>

#include <cstdint>

#include "fire/propagation/rows.h"
#include "fire/propagation/x86/clear_rows.h"

namespace brandolis {

namespace {

// The kernel's pieces pass vectors by value; they must be inlined into the row
// loop, or every call goes through memory.
#define BRANDOLIS_KERNEL_PART [[gnu::always_inline]] inline

struct Constants {
    __m128i low8;
    __m128i meanFactor;
    __m128i coolFactor;
    __m128i threshold;
};

Constants constantsFor(uint32_t threshold) {
    return {_mm_set1_epi32(0xFF), _mm_set1_epi16(short(meanOfSevenMultiplier)), _mm_set1_epi16(short(coolMultiplier)),
            _mm_set1_epi16(short(threshold))};
}

struct Channels {
    __m128i red;
    __m128i green;
    __m128i blue;
};

struct Eight {
    __m128i cellsLow;
    __m128i cellsHigh;
    Channels mean;
    Channels own;
};

struct Rows {
    uint32_t* cells;
    uint32_t* host;
    PlaneRow source;
    PlaneRow below;
    PlaneRow previous;
    PlaneRow ownPrevious;
};

BRANDOLIS_KERNEL_PART __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
BRANDOLIS_KERNEL_PART void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// One channel of eight packed cells (four in each argument), at bit `shift`,
// as 16-bit values; the signed pack cannot saturate values below 256.
BRANDOLIS_KERNEL_PART __m128i channelOf(__m128i first, __m128i second, int shift, const Constants& k) {
    return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(first, shift), k.low8),
                           _mm_and_si128(_mm_srli_epi32(second, shift), k.low8));
}

BRANDOLIS_KERNEL_PART void packEight(const Channels& m, __m128i& low, __m128i& high) {
    // Blue and green share a 16-bit lane; interleaved with red (whose upper
    // byte is 0), each pair of lanes is one cell.
    const __m128i blueGreen = _mm_or_si128(m.blue, _mm_slli_epi16(m.green, 8));
    low = _mm_unpacklo_epi16(blueGreen, m.red);
    high = _mm_unpackhi_epi16(blueGreen, m.red);
}

BRANDOLIS_KERNEL_PART __m128i sumOfSeven(__m128i own, const uint16_t* below, const uint16_t* source,
                                         const uint16_t* previous, int32_t x) {
    const __m128i vertical = _mm_add_epi16(own, load(below + x));
    const __m128i left = _mm_add_epi16(load(source + x), _mm_add_epi16(load(source + x - 1), load(source + x - 2)));
    const __m128i right = _mm_add_epi16(load(previous + x + 1), load(previous + x + 2));
    return _mm_add_epi16(_mm_add_epi16(vertical, left), right);
}

BRANDOLIS_KERNEL_PART __m128i select(__m128i mask, __m128i whenSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, whenSet), _mm_andnot_si128(mask, otherwise));
}

template <DominantLane dominant>
BRANDOLIS_KERNEL_PART Eight computeEight(const Rows& s, int32_t x, const Constants& k) {
    const __m128i first = load(s.cells + x), second = load(s.cells + x + 4);
    const Channels own{channelOf(first, second, 16, k), channelOf(first, second, 8, k), channelOf(first, second, 0, k)};
    Channels m{
        _mm_mulhi_epu16(sumOfSeven(own.red, s.below.red, s.source.red, s.previous.red, x), k.meanFactor),
        _mm_mulhi_epu16(sumOfSeven(own.green, s.below.green, s.source.green, s.previous.green, x), k.meanFactor),
        _mm_mulhi_epu16(sumOfSeven(own.blue, s.below.blue, s.source.blue, s.previous.blue, x), k.meanFactor),
    };
    const __m128i decides = dominant == DominantLane::red ? m.red : dominant == DominantLane::green ? m.green : m.blue;
    const __m128i cools = _mm_cmpgt_epi16(k.threshold, decides);
    m.red = select(cools, _mm_mulhi_epu16(m.red, k.coolFactor), m.red);
    m.green = select(cools, _mm_mulhi_epu16(m.green, k.coolFactor), m.green);
    m.blue = select(cools, _mm_mulhi_epu16(m.blue, k.coolFactor), m.blue);
    Eight out;
    packEight(m, out.cellsLow, out.cellsHigh);
    out.mean = m;
    out.own = own;
    return out;
}

BRANDOLIS_KERNEL_PART void storePlanes(const PlaneRow& row, int32_t x, const Channels& c) {
    store(row.red + x, c.red);
    store(row.green + x, c.green);
    store(row.blue + x, c.blue);
}

BRANDOLIS_KERNEL_PART void storeEight(const Rows& s, int32_t x, const Eight& e) {
    store(s.cells + x, e.cellsLow);
    store(s.cells + x + 4, e.cellsHigh);
    store(s.host + x, e.cellsLow);
    store(s.host + x + 4, e.cellsHigh);
    storePlanes(s.below, x, e.mean);
    storePlanes(s.ownPrevious, x, e.own);
}

template <DominantLane dominant>
void rowEight(const RowSpan& span) {
    if (span.width < 8) {
        rowKernelPlain(span);
        return;
    }
    const Rows s{span.cells, span.host, span.source, span.below, span.previous, span.ownPrevious};
    const Constants k = constantsFor(span.threshold);
    // An overlapping last step, as in the AVX2 kernel.
    const int32_t tail = span.width - 8;
    const Eight last = computeEight<dominant>(s, tail, k);
    for (int32_t x = 0; x < tail; x += 8) storeEight(s, x, computeEight<dominant>(s, x, k));
    storeEight(s, tail, last);
}

void splitRowSse2(const uint32_t* cells, const PlaneRow& row, int32_t width) {
    if (width < 8) {
        splitRowPlain(cells, row, width);
        return;
    }
    const Constants k = constantsFor(0);
    // The last step may overlap the one before; both write the same values.
    for (int32_t x = 0;; x += 8) {
        if (x > width - 8) x = width - 8;
        const __m128i first = load(cells + x), second = load(cells + x + 4);
        storePlanes(row, x, {channelOf(first, second, 16, k), channelOf(first, second, 8, k), channelOf(first, second, 0, k)});
        if (x == width - 8) break;
    }
}

ChannelSet rowKernelSse2(const RowSpan& s) {
    switch (s.dominant) {
    case DominantLane::red: rowEight<DominantLane::red>(s); break;
    case DominantLane::green: rowEight<DominantLane::green>(s); break;
    case DominantLane::blue: rowEight<DominantLane::blue>(s); break;
    }
    return allChannels;
}

}  // namespace

void propagateFrameSse2(const PropagationFrame& frame) {
    propagateByRows(frame, {rowKernelSse2, splitRowSse2, clearRowsStreaming, nullptr, nullptr});
}

}  // namespace brandolis
