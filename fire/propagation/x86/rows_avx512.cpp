// SPDX-License-Identifier: MIT
// The row-by-row pass thirty-two cells at a time with AVX-512 (F, BW and VL).
//
// The scheme is the AVX2 kernel's, one vector of 32 16-bit lanes to a channel
// of 32 cells, with C[x] = source[x] + previous[x + 3] standing for two pairs
// of the seven cells. What AVX-512 makes cheaper:
// - C[x - 2] and C[x - 1] come out of this step's C and the last one with one
//   shift of whole dwords across the vector and one of words within them;
// - the cooling is a compare into a mask and one masked multiply a channel.
// The packed output is made with two word permutes, each taking sixteen cells'
// blue-green and red words from two vectors.

#include "fire/propagation/x86/avx512_intrinsics.h"

#include <cstddef>
#include <cstdint>

#include "fire/propagation/row_walk.h"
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
    // Word indices into two vectors: word 31 of the first then words 0-30 of
    // the second; and blue-green and red words of cells 0-15, and of 16-31,
    // interleaved into packed cells.
    __m512i wordsFromOne;
    __m512i firstCells;
    __m512i lastCells;
    __m512i meanFactor;
    __m512i coolFactor;
    __m512i threshold;
};

struct WordIndices {
    alignas(64) short words[32];
};

// Word 31 of the first vector, then words 0 to 30 of the second (32 to 62).
constexpr WordIndices wordsFromOne = [] {
    WordIndices t{};
    t.words[0] = 31;
    for (short i = 1; i < 32; ++i) t.words[i] = short(31 + i);
    return t;
}();

// For cells `from` to `from` + 15: word i of the first vector (blue and
// green) and word i of the second (red), in turn.
constexpr WordIndices cellsFrom(short from) {
    WordIndices t{};
    for (short i = 0; i < 16; ++i) {
        t.words[2 * i] = short(from + i);
        t.words[2 * i + 1] = short(32 + from + i);
    }
    return t;
}
constexpr WordIndices firstCells = cellsFrom(0);
constexpr WordIndices lastCells = cellsFrom(16);

Constants constantsFor(uint32_t threshold) {
    const char z = char(0x80);
    return {
        _mm512_broadcast_i32x4(_mm_setr_epi8(2, z, 6, z, 10, z, 14, z, 1, z, 5, z, 9, z, 13, z)),
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, z, 4, z, 8, z, 12, z, z, z, z, z, z, z, z, z)),
        _mm512_load_si512(wordsFromOne.words),
        _mm512_load_si512(firstCells.words),
        _mm512_load_si512(lastCells.words),
        _mm512_set1_epi16(short(meanOfSevenMultiplier)),
        _mm512_set1_epi16(short(coolMultiplier)),
        _mm512_set1_epi16(short(threshold)),
    };
}

BRANDOLIS_KERNEL_PART __m512i load(const void* p) { return _mm512_loadu_si512(p); }
BRANDOLIS_KERNEL_PART void store(void* p, __m512i v) { _mm512_storeu_si512(p, v); }

constexpr ptrdiff_t cell = sizeof(uint16_t);
constexpr ptrdiff_t vector = 32 * sizeof(uint16_t);

// C at x .. x + 31 of one channel, `at` being column x's offset in its planes.
BRANDOLIS_KERNEL_PART __m512i pairsAt(const RowBytes& s, ptrdiff_t at) {
    return _mm512_add_epi16(load(s.source + at), load(s.previous + at + 3 * cell));
}
// The same with the source at x loaded already.
BRANDOLIS_KERNEL_PART __m512i pairsWith(__m512i source, const RowBytes& s, ptrdiff_t at) {
    return _mm512_add_epi16(source, load(s.previous + at + 3 * cell));
}

BRANDOLIS_KERNEL_PART __m512i sumOfSeven(const RowBytes& s, ptrdiff_t at, __m512i source, __m512i pairs1,
                                         __m512i pairs2) {
    const __m512i vertical = _mm512_add_epi16(load(s.own + at), load(s.below + at));
    return _mm512_add_epi16(_mm512_add_epi16(vertical, source), _mm512_add_epi16(pairs1, pairs2));
}

// Thirty-two cells at column x: their planes into `out`, packed into the
// host's row; returns the packed cells or'ed together. With `fromCarried` the
// steps go along the row from a vector boundary and C[x - 1], C[x - 2] come
// from this step's C and the last one, kept in `carried`; without it they are
// loaded. A channel outside `channels` is 0 throughout: its sums are not
// formed and its planes neither read nor written.
template <DominantLane dominant, ChannelSet channels, bool fromCarried>
BRANDOLIS_KERNEL_PART __m512i thirtyTwoAt(const RowBytes& s, int32_t x, const Constants& k, __m512i (&carried)[3]) {
    const __m512i zero = _mm512_setzero_si512();
    auto mean = [&](ChannelSet channel, ptrdiff_t plane, int c) {
        if (!has(channels, channel)) return zero;
        const ptrdiff_t at = columnOffset(x, plane);
        // One load of the source serves C and the sum: the stores to `out`
        // between them keep the compiler from merging two.
        const __m512i source = load(s.source + at);
        __m512i pairs1, pairs2;
        if constexpr (fromCarried) {
            const __m512i pairs = pairsWith(source, s, at);
            pairs2 = _mm512_alignr_epi32(pairs, carried[c], 15);
            pairs1 = _mm512_permutex2var_epi16(carried[c], k.wordsFromOne, pairs);
            carried[c] = pairs;
        } else {
            pairs1 = pairsAt(s, at - cell);
            pairs2 = pairsAt(s, at - 2 * cell);
        }
        return _mm512_mulhi_epu16(sumOfSeven(s, at, source, pairs1, pairs2), k.meanFactor);
    };
    __m512i red = mean(redChannel, 0, 0), green = mean(greenChannel, s.green, 1), blue = mean(blueChannel, s.blue, 2);
    const __m512i decides = dominant == DominantLane::red ? red : dominant == DominantLane::green ? green : blue;
    const __mmask32 cools = _mm512_cmplt_epu16_mask(decides, k.threshold);
    auto finish = [&](ChannelSet channel, __m512i& m, ptrdiff_t plane) {
        if (!has(channels, channel)) return;
        m = _mm512_mask_mulhi_epu16(m, cools, m, k.coolFactor);
        store(s.out + columnOffset(x, plane), m);
    };
    finish(redChannel, red, 0);
    finish(greenChannel, green, s.green);
    finish(blueChannel, blue, s.blue);
    const __m512i blueGreen = _mm512_or_si512(blue, _mm512_slli_epi16(green, 8));
    const __m512i low = _mm512_permutex2var_epi16(blueGreen, k.firstCells, red);
    const __m512i high = _mm512_permutex2var_epi16(blueGreen, k.lastCells, red);
    store(s.host + x, low);
    store(s.host + x + 16, high);
    return _mm512_or_si512(low, high);
}

// The channels that are not 0 in any of the sixteen cells of `cells`.
BRANDOLIS_KERNEL_PART ChannelSet channelsInVector(__m512i cells) {
    auto any = [&](uint32_t bits) { return _mm512_test_epi32_mask(cells, _mm512_set1_epi32(int(bits))) != 0; };
    return (any(0xFF0000u) ? redChannel : 0) | (any(0x00FF00u) ? greenChannel : 0) | (any(0x0000FFu) ? blueChannel : 0);
}

// A row of at least thirty-two cells: whole steps from column 0, then, when
// thirty-two does not divide the width, the last thirty-two columns,
// overlapping the step before (the cells both cover get the same value twice,
// as no step reads what another writes). With `withZeros`, the row's share of
// the zeros goes out on the way.
template <DominantLane dominant, ChannelSet channels, bool withZeros>
BRANDOLIS_KERNEL_PART ChannelSet rowThirtyTwo(const RowSpan& span) {
    const RowBytes s = rowBytesOf(span);
    const Constants k = constantsFor(span.threshold);
    __m512i any = _mm512_setzero_si512();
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
    // C before column 0: only its last two lanes, C[-2] and C[-1], count.
    __m512i carried[3] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
    if (has(channels, redChannel)) carried[0] = pairsAt(s, -vector);
    if (has(channels, greenChannel)) carried[1] = pairsAt(s, s.green - vector);
    if (has(channels, blueChannel)) carried[2] = pairsAt(s, s.blue - vector);
    const int32_t wholeSteps = span.width / 32 * 32;
    for (int32_t x = 0; x < wholeSteps; x += 32) {
        if (withZeros) {
            uint32_t* const stepEnd = zerosEnd - zeros > zerosPerStep ? zeros + zerosPerStep : zerosEnd;
            for (; zeros != stepEnd; zeros += 8) _mm256_stream_si256(reinterpret_cast<__m256i*>(zeros), zero);
        }
        any = _mm512_or_si512(any, thirtyTwoAt<dominant, channels, true>(s, x, k, carried));
    }
    if (wholeSteps != span.width) {
        any = _mm512_or_si512(any, thirtyTwoAt<dominant, channels, false>(s, span.width - 32, k, carried));
    }
    for (; zeros != zerosEnd; zeros += 8) _mm256_stream_si256(reinterpret_cast<__m256i*>(zeros), zero);
    return channelsInVector(any);
}

// Thirty-two packed cells to three channel planes. `outer` holds cells 0-3,
// 8-11, 16-19 and 24-27, `inner` cells 4-7, 12-15, 20-23 and 28-31, so in-lane
// byte shuffles and a join of 64-bit halves put every channel in column order.
ChannelSet splitRowAvx512(const uint32_t* cells, const PlaneRow& row, int32_t width) {
    if (width < 32) return splitRowPlain(cells, row, width);
    const Constants k = constantsFor(0);
    __m512i any = _mm512_setzero_si512();
    // The last step may overlap the one before; both write the same values.
    for (int32_t x = 0;; x += 32) {
        if (x > width - 32) x = width - 32;
        const __m512i first = load(cells + x), second = load(cells + x + 16);
        const __m512i outer = _mm512_shuffle_i64x2(first, second, 0x88);
        const __m512i inner = _mm512_shuffle_i64x2(first, second, 0xDD);
        const __m512i outerRedGreen = _mm512_shuffle_epi8(outer, k.redGreen);
        const __m512i innerRedGreen = _mm512_shuffle_epi8(inner, k.redGreen);
        store(row.red + x, _mm512_unpacklo_epi64(outerRedGreen, innerRedGreen));
        store(row.green + x, _mm512_unpackhi_epi64(outerRedGreen, innerRedGreen));
        store(row.blue + x,
              _mm512_unpacklo_epi64(_mm512_shuffle_epi8(outer, k.blue), _mm512_shuffle_epi8(inner, k.blue)));
        any = _mm512_or_si512(any, _mm512_or_si512(first, second));
        if (x == width - 32) break;
    }
    return channelsInVector(any);
}

// rowThirtyTwo as a function of its own.
template <DominantLane dominant, ChannelSet channels, bool withZeros>
[[gnu::noinline]] ChannelSet rowThirtyTwoApart(const RowSpan& span) {
    return rowThirtyTwo<dominant, channels, withZeros>(span);
}

// The frame's rows with rowThirtyTwo. With zeros to stream (16 MiB of black rows
// and more, so rows thousands of cells wide) a row's setting up is nothing
// beside its cells, and the kernel compiled into the walk has too few
// registers left for the stream's bookkeeping: there each row stays a call.
template <DominantLane dominant, ChannelSet channels, bool withZeros>
ChannelSet rowsThirtyTwo(const RowWalk& walk) {
    if constexpr (withZeros)
        return walkRows<&rowThirtyTwoApart<dominant, channels, withZeros>>(walk);
    else
        return walkRows<&rowThirtyTwo<dominant, channels, withZeros>>(walk);
}

// One kernel for each set of channels present, for one dominant channel, with
// zeros or without.
template <DominantLane dominant, bool withZeros>
constexpr RowsKernel kernelsByChannels[allChannels + 1] = {
    &rowsThirtyTwo<dominant, 0, withZeros>, &rowsThirtyTwo<dominant, 1, withZeros>,
    &rowsThirtyTwo<dominant, 2, withZeros>, &rowsThirtyTwo<dominant, 3, withZeros>,
    &rowsThirtyTwo<dominant, 4, withZeros>, &rowsThirtyTwo<dominant, 5, withZeros>,
    &rowsThirtyTwo<dominant, 6, withZeros>, &rowsThirtyTwo<dominant, 7, withZeros>,
};

// By dominant channel, then without zeros or with them.
constexpr const RowsKernel* kernels[3][2] = {
    {kernelsByChannels<DominantLane::blue, false>, kernelsByChannels<DominantLane::blue, true>},
    {kernelsByChannels<DominantLane::green, false>, kernelsByChannels<DominantLane::green, true>},
    {kernelsByChannels<DominantLane::red, false>, kernelsByChannels<DominantLane::red, true>},
};

RowsKernel chooseKernelAvx512(DominantLane dominant, ChannelSet channels, bool withZeros, int32_t width) {
    if (width < 32) return rowsKernelPlain;
    return kernels[int(dominant)][withZeros][channels & allChannels];
}

}  // namespace

void propagateFrameAvx512(const PropagationFrame& frame) {
    // Rows narrower than a vector go to the plain kernel, which reads every
    // plane and writes no zeros.
    const bool wide = frame.fire->cachedWidth >= 32;
    propagateByRows(
        frame, {chooseKernelAvx512, splitRowAvx512, clearRowsStreaming, wide ? finishZeroStream : nullptr, wide, true});
}

}  // namespace brandolis
