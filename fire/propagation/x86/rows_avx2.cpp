// SPDX-License-Identifier: MIT
// The row-by-row pass sixteen cells at a time with AVX2.
//
// One vector holds one channel of sixteen cells. Of the seven cells, the
// source's x - 1 and x - 2 and the previous values' x + 2 and x + 1 come as
// pairs: with C[x] = source[x] + previous[x + 3], they are C[x - 1] and
// C[x - 2], which are shifted out of this step's C and the last one, kept in a
// register. So a step loads each plane once, on a vector boundary, but for the
// previous values' one unaligned load, and adds five times. The row's first
// C[-2] and C[-1] take the spare cells.
#include <immintrin.h>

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
    __m256i redGreen;
    __m256i blue;
    __m256i meanFactor;
    __m256i coolFactor;
    __m256i threshold;
};

Constants constantsFor(uint32_t threshold) {
    const char z = char(0x80);
    return {
        _mm256_setr_epi8(2, z, 6, z, 10, z, 14, z, 1, z, 5, z, 9, z, 13, z, 2, z, 6, z, 10, z, 14, z, 1, z, 5, z, 9, z,
                         13, z),
        _mm256_setr_epi8(0, z, 4, z, 8, z, 12, z, z, z, z, z, z, z, z, z, 0, z, 4, z, 8, z, 12, z, z, z, z, z, z, z, z,
                         z),
        _mm256_set1_epi16(short(meanOfSevenMultiplier)),
        _mm256_set1_epi16(short(coolMultiplier)),
        _mm256_set1_epi16(short(threshold)),
    };
}

BRANDOLIS_KERNEL_PART __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
BRANDOLIS_KERNEL_PART void store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

constexpr ptrdiff_t cell = sizeof(uint16_t);
constexpr ptrdiff_t vector = 16 * sizeof(uint16_t);

// Whether C is carried from step to step in registers. With the eight vector
// registers of 32-bit code the carried vectors spill, and loading C[x - 1]
// and C[x - 2] afresh measured faster there.
constexpr bool carryPairs = sizeof(void*) == 8;

// C at x .. x + 15 of one channel, `at` being column x's offset in its planes.
BRANDOLIS_KERNEL_PART __m256i pairsAt(const RowBytes& s, ptrdiff_t at) {
    return _mm256_add_epi16(load(s.source + at), load(s.previous + at + 3 * cell));
}
// The same with the source at x loaded already.
BRANDOLIS_KERNEL_PART __m256i pairsWith(__m256i source, const RowBytes& s, ptrdiff_t at) {
    return _mm256_add_epi16(source, load(s.previous + at + 3 * cell));
}

// The sums of seven from the pairs C[x - 1] and C[x - 2] of every lane.
BRANDOLIS_KERNEL_PART __m256i sumOfSeven(const RowBytes& s, ptrdiff_t at, __m256i source, __m256i pairs1,
                                         __m256i pairs2) {
    const __m256i vertical = _mm256_add_epi16(load(s.own + at), load(s.below + at));
    return _mm256_add_epi16(_mm256_add_epi16(vertical, source), _mm256_add_epi16(pairs1, pairs2));
}

// Sixteen cells at column x: their planes into `out`, packed into the host's
// row; returns the packed cells or'ed together. With `fromCarried` the steps
// go along the row from a vector boundary and C[x - 1], C[x - 2] come from
// this step's C and the last one, kept in `carried`; without it they are
// loaded. A channel outside `channels` is 0 throughout: its sums are not
// formed and its planes neither read nor written.
template <DominantLane dominant, ChannelSet channels, bool fromCarried>
BRANDOLIS_KERNEL_PART __m256i sixteenAt(const RowBytes& s, int32_t x, const Constants& k, __m256i (&carried)[3]) {
    const __m256i zero = _mm256_setzero_si256();
    auto mean = [&](ChannelSet channel, ptrdiff_t plane, int c) {
        if (!has(channels, channel)) return zero;
        const ptrdiff_t at = columnOffset(x, plane);
        // One load of the source serves C and the sum: the stores to `out`
        // between them keep the compiler from merging two.
        const __m256i source = load(s.source + at);
        __m256i pairs1, pairs2;
        if constexpr (fromCarried) {
            const __m256i pairs = pairsWith(source, s, at);
            // C at x - 8 .. x + 7: the last step's upper half, this one's lower.
            const __m256i middle = _mm256_permute2x128_si256(carried[c], pairs, 0x21);
            pairs1 = _mm256_alignr_epi8(pairs, middle, 14);
            pairs2 = _mm256_alignr_epi8(pairs, middle, 12);
            carried[c] = pairs;
        } else {
            pairs1 = pairsAt(s, at - cell);
            pairs2 = pairsAt(s, at - 2 * cell);
        }
        return _mm256_mulhi_epu16(sumOfSeven(s, at, source, pairs1, pairs2), k.meanFactor);
    };
    __m256i red = mean(redChannel, 0, 0), green = mean(greenChannel, s.green, 1), blue = mean(blueChannel, s.blue, 2);
    const __m256i decides = dominant == DominantLane::red ? red : dominant == DominantLane::green ? green : blue;
    const __m256i cools = _mm256_cmpgt_epi16(k.threshold, decides);
    auto finish = [&](ChannelSet channel, __m256i& m, ptrdiff_t plane) {
        if (!has(channels, channel)) return;
        m = _mm256_blendv_epi8(m, _mm256_mulhi_epu16(m, k.coolFactor), cools);
        store(s.out + columnOffset(x, plane), m);
    };
    finish(redChannel, red, 0);
    finish(greenChannel, green, s.green);
    finish(blueChannel, blue, s.blue);
    // Blue and green share a 16-bit lane; interleaved with red (whose upper
    // byte is 0), each pair of lanes is one cell.
    const __m256i blueGreen = _mm256_or_si256(blue, _mm256_slli_epi16(green, 8));
    const __m256i quarter0 = _mm256_unpacklo_epi16(blueGreen, red);  // cells 0-3 | 8-11
    const __m256i quarter1 = _mm256_unpackhi_epi16(blueGreen, red);  // cells 4-7 | 12-15
    const __m256i low = _mm256_permute2x128_si256(quarter0, quarter1, 0x20);
    const __m256i high = _mm256_permute2x128_si256(quarter0, quarter1, 0x31);
    store(s.host + x, low);
    store(s.host + x + 8, high);
    return _mm256_or_si256(quarter0, quarter1);
}

// The channels in the or of the eight cells of `cells`.
BRANDOLIS_KERNEL_PART ChannelSet channelsInVector(__m256i cells) {
    __m128i any = _mm_or_si128(_mm256_castsi256_si128(cells), _mm256_extracti128_si256(cells, 1));
    any = _mm_or_si128(any, _mm_shuffle_epi32(any, 0x4E));
    any = _mm_or_si128(any, _mm_shuffle_epi32(any, 0xB1));
    return channelsIn(uint32_t(_mm_cvtsi128_si32(any)));
}

// A row of at least sixteen cells: whole steps from column 0, then, when
// sixteen does not divide the width, the last sixteen columns, overlapping the
// step before (the cells both cover get the same value twice, as no step reads
// what another writes). With `withZeros`, the row's share of the zeros goes
// out on the way.
template <DominantLane dominant, ChannelSet channels, bool withZeros>
BRANDOLIS_KERNEL_PART ChannelSet rowSixteen(const RowSpan& span) {
    const RowBytes s = rowBytesOf(span);
    const Constants k = constantsFor(span.threshold);
    __m256i any = _mm256_setzero_si256();
    // This row's share of the zeros, spread over its steps: cells, in whole
    // vectors of eight.
    uint32_t* zeros = nullptr;
    uint32_t* zerosEnd = nullptr;
    ptrdiff_t zerosPerStep = 0;
    if (withZeros) {
        zeros = span.zeros->next;
        const size_t left = size_t(span.zeros->end - zeros) / 8;
        const size_t share = span.zeros->perRow < left ? span.zeros->perRow : left;
        const size_t steps = (size_t(span.width) + 15) / 16;
        zerosPerStep = ptrdiff_t((share + steps - 1) / steps * 8);
        zerosEnd = zeros + 8 * share;
        span.zeros->next = zerosEnd;
    }
    const __m256i zero = _mm256_setzero_si256();
    // C before column 0: only its last two lanes, C[-2] and C[-1], count.
    __m256i carried[3] = {zero, zero, zero};
    if (carryPairs) {
        if (has(channels, redChannel)) carried[0] = pairsAt(s, -vector);
        if (has(channels, greenChannel)) carried[1] = pairsAt(s, s.green - vector);
        if (has(channels, blueChannel)) carried[2] = pairsAt(s, s.blue - vector);
    }
    const int32_t wholeSteps = span.width / 16 * 16;
    for (int32_t x = 0; x < wholeSteps; x += 16) {
        if (withZeros) {
            uint32_t* const stepEnd = zerosEnd - zeros > zerosPerStep ? zeros + zerosPerStep : zerosEnd;
            for (; zeros != stepEnd; zeros += 8) _mm256_stream_si256(reinterpret_cast<__m256i*>(zeros), zero);
        }
        any = _mm256_or_si256(any, sixteenAt<dominant, channels, carryPairs>(s, x, k, carried));
    }
    if (wholeSteps != span.width) {
        any = _mm256_or_si256(any, sixteenAt<dominant, channels, false>(s, span.width - 16, k, carried));
    }
    for (; zeros != zerosEnd; zeros += 8) _mm256_stream_si256(reinterpret_cast<__m256i*>(zeros), zero);
    return channelsInVector(any);
}

// Sixteen packed cells to three channel planes. Each lane of `outer` holds
// cells 0-3 or 8-11, each lane of `inner` cells 4-7 or 12-15, so in-lane byte
// shuffles and a join of 64-bit halves put every channel in column order.
ChannelSet splitRowAvx2(const uint32_t* cells, const PlaneRow& row, int32_t width) {
    if (width < 16) return splitRowPlain(cells, row, width);
    const Constants k = constantsFor(0);
    auto quarters = [](const uint32_t* low, const uint32_t* high) {
        const __m128i lowHalf = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(lowHalf),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
    };
    __m256i any = _mm256_setzero_si256();
    // The last step may overlap the one before; both write the same values.
    for (int32_t x = 0;; x += 16) {
        if (x > width - 16) x = width - 16;
        const __m256i outer = quarters(cells + x, cells + x + 8);
        const __m256i inner = quarters(cells + x + 4, cells + x + 12);
        const __m256i outerRedGreen = _mm256_shuffle_epi8(outer, k.redGreen);
        const __m256i innerRedGreen = _mm256_shuffle_epi8(inner, k.redGreen);
        store(row.red + x, _mm256_unpacklo_epi64(outerRedGreen, innerRedGreen));
        store(row.green + x, _mm256_unpackhi_epi64(outerRedGreen, innerRedGreen));
        store(row.blue + x,
              _mm256_unpacklo_epi64(_mm256_shuffle_epi8(outer, k.blue), _mm256_shuffle_epi8(inner, k.blue)));
        any = _mm256_or_si256(any, _mm256_or_si256(outer, inner));
        if (x == width - 16) break;
    }
    return channelsInVector(any);
}

// rowSixteen as a function of its own.
template <DominantLane dominant, ChannelSet channels, bool withZeros>
[[gnu::noinline]] ChannelSet rowSixteenApart(const RowSpan& span) {
    return rowSixteen<dominant, channels, withZeros>(span);
}

// The frame's rows with rowSixteen. With zeros to stream (16 MiB of black rows
// and more, so rows thousands of cells wide) a row's setting up is nothing
// beside its cells, and the kernel compiled into the walk has too few
// registers left for the stream's bookkeeping: there each row stays a call.
template <DominantLane dominant, ChannelSet channels, bool withZeros>
ChannelSet rowsSixteen(const RowWalk& walk) {
    if constexpr (withZeros)
        return walkRows<&rowSixteenApart<dominant, channels, withZeros>>(walk);
    else
        return walkRows<&rowSixteen<dominant, channels, withZeros>>(walk);
}

// One kernel for each set of channels present, for one dominant channel, with
// zeros or without.
template <DominantLane dominant, bool withZeros>
constexpr RowsKernel kernelsByChannels[allChannels + 1] = {
    &rowsSixteen<dominant, 0, withZeros>, &rowsSixteen<dominant, 1, withZeros>, &rowsSixteen<dominant, 2, withZeros>,
    &rowsSixteen<dominant, 3, withZeros>, &rowsSixteen<dominant, 4, withZeros>, &rowsSixteen<dominant, 5, withZeros>,
    &rowsSixteen<dominant, 6, withZeros>, &rowsSixteen<dominant, 7, withZeros>,
};

// By dominant channel, then without zeros or with them.
constexpr const RowsKernel* kernels[3][2] = {
    {kernelsByChannels<DominantLane::blue, false>, kernelsByChannels<DominantLane::blue, true>},
    {kernelsByChannels<DominantLane::green, false>, kernelsByChannels<DominantLane::green, true>},
    {kernelsByChannels<DominantLane::red, false>, kernelsByChannels<DominantLane::red, true>},
};

RowsKernel chooseKernelAvx2(DominantLane dominant, ChannelSet channels, bool withZeros, int32_t width) {
    if (width < 16) return rowsKernelPlain;
    return kernels[int(dominant)][withZeros][channels & allChannels];
}

}  // namespace

void propagateFrameAvx2(const PropagationFrame& frame) {
    // Rows narrower than a vector go to the plain kernel, which reads every
    // plane and writes no zeros.
    const bool wide = frame.fire->cachedWidth >= 16;
    propagateByRows(
        frame, {chooseKernelAvx2, splitRowAvx2, clearRowsStreaming, wide ? finishZeroStream : nullptr, wide, false});
}

}  // namespace brandolis
