// The row-by-row pass thirty-two cells at a time with AVX-512 (F, BW and VL).
//
// The scheme is the AVX2 kernel's, one vector of 32 16-bit lanes to a channel
// of 32 cells: planes of channel values in the working rows, packed pixels only
// in the FireBuffer's own row and the output. What AVX-512 makes cheaper:
// - the cooling is a compare into a mask and one masked multiply a channel;
// - each plane is loaded once a step, on a vector boundary, and the neighbours
//   at x - 2 .. x + 2 are shifted out of it and the vector before or after it,
//   which the loop keeps in registers, where the AVX2 kernel loads each
//   neighbour on its own and half of those loads straddle two cache lines.
// Packed cells and planes are converted with in-lane byte shuffles, as in the
// AVX2 kernel, and one shuffle of 128-bit quarters each way.

// GCC 12's AVX-512 headers start some intrinsics from a deliberately undefined
// vector, which its own uninitialised-value warnings then report at the header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include <cstddef>
#include <cstdint>

#include "fire/propagation/rows.h"
#include "fire/propagation/x86/clear_rows.h"
#include "fire/propagation/x86/row_bytes.h"

namespace brandolis {

namespace {

// The kernel's pieces pass vectors by value; they must be inlined into the row
// loop, or every call goes through memory.
#define BRANDOLIS_KERNEL_PART [[gnu::always_inline]] inline

struct Constants {
    // Byte shuffles from four packed cells per 128-bit lane to 16-bit channel
    // values: the four reds then the four greens, and the four blues.
    __m512i redGreen;
    __m512i blue;
    // Quadword indices that put 128-bit quarters of two vectors in order.
    __m512i firstQuarters;
    __m512i lastQuarters;
    __m512i meanFactor;
    __m512i coolFactor;
    __m512i threshold;
};

Constants constantsFor(uint32_t threshold) {
    const char z = char(0x80);
    return {
        _mm512_broadcast_i32x4(_mm_setr_epi8(2, z, 6, z, 10, z, 14, z, 1, z, 5, z, 9, z, 13, z)),
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, z, 4, z, 8, z, 12, z, z, z, z, z, z, z, z, z)),
        _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11),
        _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15),
        _mm512_set1_epi16(short(meanOfSevenMultiplier)),
        _mm512_set1_epi16(short(coolMultiplier)),
        _mm512_set1_epi16(short(threshold)),
    };
}

// One channel of thirty-two cells each, in column order.
struct Channels {
    __m512i red;
    __m512i green;
    __m512i blue;
};

// Thirty-two finished cells: their new values packed and as planes, and their
// previous values as planes.
struct ThirtyTwo {
    __m512i cellsLow;
    __m512i cellsHigh;
    Channels mean;
    Channels own;
};

BRANDOLIS_KERNEL_PART __m512i load(const void* p) { return _mm512_loadu_si512(p); }
BRANDOLIS_KERNEL_PART void store(void* p, __m512i v) { _mm512_storeu_si512(p, v); }

// Thirty-two packed cells to three channel planes. `outer` holds cells 0-3,
// 8-11, 16-19 and 24-27, `inner` cells 4-7, 12-15, 20-23 and 28-31, so in-lane
// byte shuffles and a join of 64-bit halves put every channel in column order.
BRANDOLIS_KERNEL_PART Channels splitThirtyTwo(const uint32_t* cells, const Constants& k) {
    const __m512i first = load(cells), second = load(cells + 16);
    const __m512i outer = _mm512_shuffle_i64x2(first, second, 0x88);
    const __m512i inner = _mm512_shuffle_i64x2(first, second, 0xDD);
    const __m512i outerRedGreen = _mm512_shuffle_epi8(outer, k.redGreen);
    const __m512i innerRedGreen = _mm512_shuffle_epi8(inner, k.redGreen);
    const __m512i blue = _mm512_unpacklo_epi64(_mm512_shuffle_epi8(outer, k.blue), _mm512_shuffle_epi8(inner, k.blue));
    return {_mm512_unpacklo_epi64(outerRedGreen, innerRedGreen), _mm512_unpackhi_epi64(outerRedGreen, innerRedGreen),
            blue};
}

// Three channel planes of thirty-two means (each at most 255) to thirty-two
// packed cells with bits 24-31 zero.
BRANDOLIS_KERNEL_PART void packThirtyTwo(const Channels& m, const Constants& k, __m512i& low, __m512i& high) {
    const __m512i blueGreen = _mm512_or_si512(m.blue, _mm512_slli_epi16(m.green, 8));
    const __m512i quarter0 = _mm512_unpacklo_epi16(blueGreen, m.red);  // cells 0-3 | 8-11 | 16-19 | 24-27
    const __m512i quarter1 = _mm512_unpackhi_epi16(blueGreen, m.red);  // cells 4-7 | 12-15 | 20-23 | 28-31
    low = _mm512_permutex2var_epi64(quarter0, k.firstQuarters, quarter1);
    high = _mm512_permutex2var_epi64(quarter0, k.lastQuarters, quarter1);
}

// The sums of seven of one channel, `at` being column x's offset in its planes.
BRANDOLIS_KERNEL_PART __m512i sumOfSeven(__m512i own, const RowBytes& s, ptrdiff_t at) {
    constexpr ptrdiff_t cell = sizeof(uint16_t);
    const __m512i vertical = _mm512_add_epi16(own, load(s.below + at));
    const __m512i left = _mm512_add_epi16(load(s.source + at),
                                          _mm512_add_epi16(load(s.source + at - cell), load(s.source + at - 2 * cell)));
    const __m512i right = _mm512_add_epi16(load(s.previous + at + cell), load(s.previous + at + 2 * cell));
    return _mm512_add_epi16(_mm512_add_epi16(vertical, left), right);
}

// Along a row, one channel's source values of the step before and previous
// values of this step, kept in registers so that each step loads its planes
// once, on vector boundaries, and shifts the neighbours out of them.
struct Carried {
    __m512i sourceBefore;  // source at x - 32 .. x - 1
    __m512i previousHere;  // previous at x .. x + 31
};

BRANDOLIS_KERNEL_PART Carried carriedAt(const RowBytes& s, ptrdiff_t at) {
    constexpr ptrdiff_t vector = 32 * sizeof(uint16_t);
    return {load(s.source + at - vector), load(s.previous + at)};
}

// Words 1 .. 31 of `low` then word 0 of `high`, each dword from its two halves.
BRANDOLIS_KERNEL_PART __m512i wordsOneOn(__m512i low, __m512i high) {
    return _mm512_or_si512(_mm512_srli_epi32(low, 16), _mm512_slli_epi32(high, 16));
}

BRANDOLIS_KERNEL_PART __m512i sumOfSevenCarried(__m512i own, const RowBytes& s, ptrdiff_t at, Carried& c) {
    constexpr ptrdiff_t vector = 32 * sizeof(uint16_t);
    const __m512i source = load(s.source + at);
    const __m512i previousAfter = load(s.previous + at + vector);
    // Words x - 2 .. x + 29 and x - 1 .. x + 30 of the source, x + 2 .. x + 33
    // and x + 1 .. x + 32 of the previous values.
    const __m512i sourceLeft2 = _mm512_alignr_epi32(source, c.sourceBefore, 15);
    const __m512i sourceLeft1 = wordsOneOn(sourceLeft2, source);
    const __m512i previousRight2 = _mm512_alignr_epi32(previousAfter, c.previousHere, 1);
    const __m512i previousRight1 = wordsOneOn(c.previousHere, previousRight2);
    c = {source, previousAfter};
    const __m512i vertical = _mm512_add_epi16(own, load(s.below + at));
    const __m512i left = _mm512_add_epi16(source, _mm512_add_epi16(sourceLeft1, sourceLeft2));
    const __m512i right = _mm512_add_epi16(previousRight1, previousRight2);
    return _mm512_add_epi16(_mm512_add_epi16(vertical, left), right);
}

constexpr bool has(ChannelSet set, ChannelSet channel) { return (set & channel) != 0; }

struct CarriedChannels {
    Carried red, green, blue;
};

// A channel outside `channels` is 0 throughout: its sums are not formed, its
// means are 0 and its planes are neither read nor written. With `fromCarried`,
// the steps go along the row in order from a vector boundary and the
// neighbours come from the vectors `carried` keeps; without it, each neighbour
// is loaded and `carried` is left alone.
template <DominantLane dominant, ChannelSet channels, bool fromCarried>
BRANDOLIS_KERNEL_PART ThirtyTwo computeThirtyTwo(const RowBytes& s, int32_t x, const Constants& k,
                                                 CarriedChannels& carried) {
    const Channels own = splitThirtyTwo(s.cells + x, k);
    const __m512i zero = _mm512_setzero_si512();
    auto mean = [&](ChannelSet channel, __m512i ownChannel, ptrdiff_t plane, Carried CarriedChannels::*c) {
        if (!has(channels, channel)) return zero;
        const ptrdiff_t at = columnOffset(x, plane);
        if constexpr (fromCarried) {
            return _mm512_mulhi_epu16(sumOfSevenCarried(ownChannel, s, at, carried.*c), k.meanFactor);
        } else {
            return _mm512_mulhi_epu16(sumOfSeven(ownChannel, s, at), k.meanFactor);
        }
    };
    Channels m{
        mean(redChannel, own.red, 0, &CarriedChannels::red),
        mean(greenChannel, own.green, s.green, &CarriedChannels::green),
        mean(blueChannel, own.blue, s.blue, &CarriedChannels::blue),
    };
    const __m512i decides = dominant == DominantLane::red ? m.red : dominant == DominantLane::green ? m.green : m.blue;
    const __mmask32 cools = _mm512_cmplt_epu16_mask(decides, k.threshold);
    if (has(channels, redChannel)) m.red = _mm512_mask_mulhi_epu16(m.red, cools, m.red, k.coolFactor);
    if (has(channels, greenChannel)) m.green = _mm512_mask_mulhi_epu16(m.green, cools, m.green, k.coolFactor);
    if (has(channels, blueChannel)) m.blue = _mm512_mask_mulhi_epu16(m.blue, cools, m.blue, k.coolFactor);
    ThirtyTwo out;
    packThirtyTwo(m, k, out.cellsLow, out.cellsHigh);
    out.mean = m;
    out.own = own;
    return out;
}

template <ChannelSet channels>
BRANDOLIS_KERNEL_PART void storePlanes(char* red, const RowBytes& s, int32_t x, const Channels& c) {
    if (has(channels, redChannel)) store(red + columnOffset(x, 0), c.red);
    if (has(channels, greenChannel)) store(red + columnOffset(x, s.green), c.green);
    if (has(channels, blueChannel)) store(red + columnOffset(x, s.blue), c.blue);
}

template <ChannelSet channels>
BRANDOLIS_KERNEL_PART void storeThirtyTwo(const RowBytes& s, int32_t x, const ThirtyTwo& e) {
    store(s.cells + x, e.cellsLow);
    store(s.cells + x + 16, e.cellsHigh);
    store(s.host + x, e.cellsLow);
    store(s.host + x + 16, e.cellsHigh);
    storePlanes<channels>(s.below, s, x, e.mean);
    storePlanes<channels>(s.ownPrevious, s, x, e.own);
}

// The channels that are not 0 in any of the sixteen cells of `cells`.
BRANDOLIS_KERNEL_PART ChannelSet channelsInVector(__m512i cells) {
    auto any = [&](uint32_t bits) { return _mm512_test_epi32_mask(cells, _mm512_set1_epi32(int(bits))) != 0; };
    return (any(0xFF0000u) ? redChannel : 0) | (any(0x00FF00u) ? greenChannel : 0) | (any(0x0000FFu) ? blueChannel : 0);
}

BRANDOLIS_KERNEL_PART __m512i orOfThirtyTwo(const uint32_t* cells) {
    return _mm512_or_si512(load(cells), load(cells + 16));
}

// A row of at least thirty-two cells. Unless every channel is present already,
// the next row's cells are looked over on the way; with `withZeros`, the row's
// share of the zeros goes out on the way too.
template <DominantLane dominant, ChannelSet channels, bool withZeros>
ChannelSet rowThirtyTwo(const RowSpan& span) {
    constexpr bool lookAhead = channels != allChannels;
    const RowBytes s = rowBytesOf(span);
    const uint32_t* next = span.next;
    const Constants k = constantsFor(span.threshold);
    __m512i ahead = _mm512_setzero_si512();
    // This row's share of the zeros, spread over its steps: cells, in whole
    // 32-byte vectors of eight (the stream is aligned to 32 bytes, not 64).
    uint32_t* zeros = nullptr;
    uint32_t* zerosEnd = nullptr;
    ptrdiff_t zerosPerStep = 0;
    if (withZeros) {
        zeros = span.zeros->next;
        const size_t left = size_t(span.zeros->end - zeros) / 8;
        const size_t share = span.zeros->perRow < left ? span.zeros->perRow : left;
        const size_t steps = (size_t(span.width) + 31) / 32;
        zerosPerStep = ptrdiff_t((share + steps - 1) / steps * 8);
        zerosEnd = zeros + 8 * share;
        span.zeros->next = zerosEnd;
    }
    const __m256i zero = _mm256_setzero_si256();
    // Whole steps, but for the last one when thirty-two does not divide the
    // width: then the last thirty-two columns overlap it. They are computed
    // before it overwrites any of their inputs and stored after it; the cells
    // both cover get the same value twice.
    const int32_t wholeSteps = span.width % 32 == 0 ? span.width : span.width / 32 * 32 - 32;
    CarriedChannels carried{};
    auto carryFrom = [&](ptrdiff_t channel) { return carriedAt(s, columnOffset(0, channel)); };
    if (has(channels, redChannel)) carried.red = carryFrom(0);
    if (has(channels, greenChannel)) carried.green = carryFrom(s.green);
    if (has(channels, blueChannel)) carried.blue = carryFrom(s.blue);
    for (int32_t x = 0; x < wholeSteps; x += 32) {
        if (withZeros) {
            uint32_t* const stepEnd = zerosEnd - zeros > zerosPerStep ? zeros + zerosPerStep : zerosEnd;
            for (; zeros != stepEnd; zeros += 8) _mm256_stream_si256(reinterpret_cast<__m256i*>(zeros), zero);
        }
        if (lookAhead) ahead = _mm512_or_si512(ahead, orOfThirtyTwo(next + x));
        storeThirtyTwo<channels>(s, x, computeThirtyTwo<dominant, channels, true>(s, x, k, carried));
    }
    if (wholeSteps != span.width) {
        const int32_t tail = span.width - 32;
        const ThirtyTwo last = computeThirtyTwo<dominant, channels, false>(s, tail, k, carried);
        storeThirtyTwo<channels>(s, wholeSteps, computeThirtyTwo<dominant, channels, false>(s, wholeSteps, k, carried));
        storeThirtyTwo<channels>(s, tail, last);
        if (lookAhead) {
            ahead = _mm512_or_si512(ahead, _mm512_or_si512(orOfThirtyTwo(next + wholeSteps), orOfThirtyTwo(next + tail)));
        }
    }
    for (; zeros != zerosEnd; zeros += 8) _mm256_stream_si256(reinterpret_cast<__m256i*>(zeros), zero);
    return lookAhead ? channelsInVector(ahead) & ~channels : allChannels;
}

void splitRowAvx512(const uint32_t* cells, const PlaneRow& row, int32_t width) {
    if (width < 32) {
        splitRowPlain(cells, row, width);
        return;
    }
    const Constants k = constantsFor(0);
    // The last step may overlap the one before; both write the same values.
    for (int32_t x = 0;; x += 32) {
        if (x > width - 32) x = width - 32;
        const Channels c = splitThirtyTwo(cells + x, k);
        store(row.red + x, c.red);
        store(row.green + x, c.green);
        store(row.blue + x, c.blue);
        if (x == width - 32) break;
    }
}

// One kernel for each set of channels present, for one dominant channel, with
// zeros or without.
template <DominantLane dominant, bool withZeros>
constexpr RowKernel kernelsByChannels[allChannels + 1] = {
    &rowThirtyTwo<dominant, 0, withZeros>, &rowThirtyTwo<dominant, 1, withZeros>,
    &rowThirtyTwo<dominant, 2, withZeros>, &rowThirtyTwo<dominant, 3, withZeros>,
    &rowThirtyTwo<dominant, 4, withZeros>, &rowThirtyTwo<dominant, 5, withZeros>,
    &rowThirtyTwo<dominant, 6, withZeros>, &rowThirtyTwo<dominant, 7, withZeros>,
};

// By dominant channel, then without zeros or with them.
constexpr const RowKernel* kernels[3][2] = {
    {kernelsByChannels<DominantLane::blue, false>, kernelsByChannels<DominantLane::blue, true>},
    {kernelsByChannels<DominantLane::green, false>, kernelsByChannels<DominantLane::green, true>},
    {kernelsByChannels<DominantLane::red, false>, kernelsByChannels<DominantLane::red, true>},
};

ChannelSet rowKernelAvx512(const RowSpan& s) {
    if (s.width < 32) return rowKernelPlain(s);
    return kernels[int(s.dominant)][s.zeros != nullptr][s.channels & allChannels](s);
}

// The channels present in a row; a row narrower than a vector goes to the
// plain kernel, which reads every plane.
ChannelSet rowChannelsAvx512(const uint32_t* cells, int32_t width) {
    if (width < 32) return allChannels;
    __m512i any = _mm512_setzero_si512();
    for (int32_t x = 0;; x += 32) {
        if (x > width - 32) x = width - 32;
        any = _mm512_or_si512(any, orOfThirtyTwo(cells + x));
        if (x == width - 32) break;
    }
    return channelsInVector(any);
}

}  // namespace

void propagateFrameAvx512(const PropagationFrame& frame) {
    // Rows narrower than a vector go to the plain kernel, which writes no zeros.
    propagateByRows(frame, {rowKernelAvx512, splitRowAvx512, clearRowsStreaming, rowChannelsAvx512,
                            frame.width >= 32 ? finishZeroStream : nullptr});
}

}  // namespace brandolis
