// SPDX-License-Identifier: MIT
// The row-by-row pass eight cells at a time with SSE2, which every x86-64 CPU
// has (and which wasm SIMD takes through emscripten's SSE2 headers): one
// vector of eight 16-bit lanes to a channel, the neighbours as unaligned loads,
// and the byte shuffles and blends SSE2 lacks spelled out in shifts, packs and
// masks.
#include <emmintrin.h>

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
    __m128i low8;
    __m128i meanFactor;
    __m128i coolFactor;
    __m128i threshold;
};

Constants constantsFor(uint32_t threshold) {
    return {_mm_set1_epi32(0xFF), _mm_set1_epi16(short(meanOfSevenMultiplier)), _mm_set1_epi16(short(coolMultiplier)),
            _mm_set1_epi16(short(threshold))};
}

BRANDOLIS_KERNEL_PART __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
BRANDOLIS_KERNEL_PART void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// One channel of eight packed cells (four in each argument), at bit `shift`,
// as 16-bit values; the signed pack cannot saturate values below 256.
BRANDOLIS_KERNEL_PART __m128i channelOf(__m128i first, __m128i second, int shift, const Constants& k) {
    return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(first, shift), k.low8),
                           _mm_and_si128(_mm_srli_epi32(second, shift), k.low8));
}

// The sums of seven of one channel, `at` being column x's offset in its planes.
BRANDOLIS_KERNEL_PART __m128i sumOfSeven(const RowBytes& s, ptrdiff_t at) {
    constexpr ptrdiff_t cell = sizeof(uint16_t);
    const __m128i vertical = _mm_add_epi16(load(s.own + at), load(s.below + at));
    const __m128i left =
        _mm_add_epi16(load(s.source + at), _mm_add_epi16(load(s.source + at - cell), load(s.source + at - 2 * cell)));
    const __m128i right = _mm_add_epi16(load(s.previous + at + cell), load(s.previous + at + 2 * cell));
    return _mm_add_epi16(_mm_add_epi16(vertical, left), right);
}

BRANDOLIS_KERNEL_PART __m128i select(__m128i mask, __m128i whenSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, whenSet), _mm_andnot_si128(mask, otherwise));
}

// Eight cells at column x: their planes into `out`, packed into the host's
// row; returns the packed cells or'ed together. A channel outside `channels`
// is 0 throughout: its sums are not formed and its planes neither read nor
// written.
template <DominantLane dominant, ChannelSet channels>
BRANDOLIS_KERNEL_PART __m128i eightAt(const RowBytes& s, int32_t x, const Constants& k) {
    const __m128i zero = _mm_setzero_si128();
    auto mean = [&](ChannelSet channel, ptrdiff_t plane) {
        if (!has(channels, channel)) return zero;
        return _mm_mulhi_epu16(sumOfSeven(s, columnOffset(x, plane)), k.meanFactor);
    };
    __m128i red = mean(redChannel, 0), green = mean(greenChannel, s.green), blue = mean(blueChannel, s.blue);
    const __m128i decides = dominant == DominantLane::red ? red : dominant == DominantLane::green ? green : blue;
    const __m128i cools = _mm_cmpgt_epi16(k.threshold, decides);
    auto finish = [&](ChannelSet channel, __m128i& m, ptrdiff_t plane) {
        if (!has(channels, channel)) return;
        m = select(cools, _mm_mulhi_epu16(m, k.coolFactor), m);
        store(s.out + columnOffset(x, plane), m);
    };
    finish(redChannel, red, 0);
    finish(greenChannel, green, s.green);
    finish(blueChannel, blue, s.blue);
    // Blue and green share a 16-bit lane; interleaved with red (whose upper
    // byte is 0), each pair of lanes is one cell.
    const __m128i blueGreen = _mm_or_si128(blue, _mm_slli_epi16(green, 8));
    const __m128i low = _mm_unpacklo_epi16(blueGreen, red);
    const __m128i high = _mm_unpackhi_epi16(blueGreen, red);
    store(s.host + x, low);
    store(s.host + x + 4, high);
    return _mm_or_si128(low, high);
}

BRANDOLIS_KERNEL_PART ChannelSet channelsInVector(__m128i any) {
    any = _mm_or_si128(any, _mm_shuffle_epi32(any, 0x4E));
    any = _mm_or_si128(any, _mm_shuffle_epi32(any, 0xB1));
    return channelsIn(uint32_t(_mm_cvtsi128_si32(any)));
}

// A row of at least eight cells. The last step overlaps the one before when
// eight does not divide the width; the cells both cover get the same value
// twice, as no step reads what another writes.
template <DominantLane dominant, ChannelSet channels>
BRANDOLIS_KERNEL_PART ChannelSet rowEight(const RowSpan& span) {
    const RowBytes s = rowBytesOf(span);
    const Constants k = constantsFor(span.threshold);
    __m128i any = _mm_setzero_si128();
    const int32_t tail = span.width - 8;
    for (int32_t x = 0; x < tail; x += 8) any = _mm_or_si128(any, eightAt<dominant, channels>(s, x, k));
    any = _mm_or_si128(any, eightAt<dominant, channels>(s, tail, k));
    return channelsInVector(any);
}

ChannelSet splitRowSse2(const uint32_t* cells, const PlaneRow& row, int32_t width) {
    if (width < 8) return splitRowPlain(cells, row, width);
    const Constants k = constantsFor(0);
    __m128i any = _mm_setzero_si128();
    // The last step may overlap the one before; both write the same values.
    for (int32_t x = 0;; x += 8) {
        if (x > width - 8) x = width - 8;
        const __m128i first = load(cells + x), second = load(cells + x + 4);
        store(row.red + x, channelOf(first, second, 16, k));
        store(row.green + x, channelOf(first, second, 8, k));
        store(row.blue + x, channelOf(first, second, 0, k));
        any = _mm_or_si128(any, _mm_or_si128(first, second));
        if (x == width - 8) break;
    }
    return channelsInVector(any);
}

// The frame's rows with rowEight.
template <DominantLane dominant, ChannelSet channels>
ChannelSet rowsEight(const RowWalk& walk) {
    return walkRows<&rowEight<dominant, channels>>(walk);
}

// One kernel for each set of channels present, by dominant channel.
template <DominantLane dominant>
constexpr RowsKernel kernelsByChannels[allChannels + 1] = {
    &rowsEight<dominant, 0>, &rowsEight<dominant, 1>, &rowsEight<dominant, 2>, &rowsEight<dominant, 3>,
    &rowsEight<dominant, 4>, &rowsEight<dominant, 5>, &rowsEight<dominant, 6>, &rowsEight<dominant, 7>,
};

constexpr const RowsKernel* kernels[3] = {kernelsByChannels<DominantLane::blue>, kernelsByChannels<DominantLane::green>,
                                          kernelsByChannels<DominantLane::red>};

RowsKernel chooseKernelSse2(DominantLane dominant, ChannelSet channels, bool, int32_t width) {
    if (width < 8) return rowsKernelPlain;
    return kernels[int(dominant)][channels & allChannels];
}

}  // namespace

void propagateFrameSse2(const PropagationFrame& frame) {
    // Rows narrower than a vector go to the plain kernel, which reads every plane.
    propagateByRows(frame,
                    {chooseKernelSse2, splitRowSse2, clearRowsStreaming, nullptr, frame.fire->cachedWidth >= 8, false});
}

}  // namespace brandolis
