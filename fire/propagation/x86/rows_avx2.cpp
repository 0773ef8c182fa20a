// The row-by-row pass sixteen cells at a time with AVX2.
//
// The working rows are planes of 16-bit channel values, so a column's
// neighbours are plain unaligned loads at x - 2 .. x + 2 and one vector holds
// one channel of sixteen cells. Only the FireBuffer's own row and the output
// are packed pixels, converted once each way.
#include <immintrin.h>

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
    __m256i redGreen;
    __m256i blue;
    __m256i meanFactor;
    __m256i coolFactor;
    __m256i threshold;
};

Constants constantsFor(uint32_t threshold) {
    const char z = char(0x80);
    return {
        _mm256_setr_epi8(2, z, 6, z, 10, z, 14, z, 1, z, 5, z, 9, z, 13, z,
                         2, z, 6, z, 10, z, 14, z, 1, z, 5, z, 9, z, 13, z),
        _mm256_setr_epi8(0, z, 4, z, 8, z, 12, z, z, z, z, z, z, z, z, z,
                         0, z, 4, z, 8, z, 12, z, z, z, z, z, z, z, z, z),
        _mm256_set1_epi16(short(meanOfSevenMultiplier)),
        _mm256_set1_epi16(short(coolMultiplier)),
        _mm256_set1_epi16(short(threshold)),
    };
}

// One channel of sixteen cells each, in column order.
struct Channels {
    __m256i red;
    __m256i green;
    __m256i blue;
};

// Sixteen finished cells: their new values packed and as planes, and their
// previous values as planes.
struct Sixteen {
    __m256i cellsLow;
    __m256i cellsHigh;
    Channels mean;
    Channels own;
};

BRANDOLIS_KERNEL_PART __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
BRANDOLIS_KERNEL_PART void store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Sixteen packed cells to three channel planes. Each lane of `outer` holds
// cells 0-3 or 8-11, each lane of `inner` cells 4-7 or 12-15, so in-lane byte
// shuffles and a join of 64-bit halves put every channel in column order: the
// lower half of a lane from `outer`, the upper from `inner`.
BRANDOLIS_KERNEL_PART Channels splitSixteen(const uint32_t* cells, const Constants& k) {
    auto quarters = [](const uint32_t* low, const uint32_t* high) {
        const __m128i lowHalf = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(lowHalf),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
    };
    const __m256i outer = quarters(cells, cells + 8);
    const __m256i inner = quarters(cells + 4, cells + 12);
    const __m256i outerRedGreen = _mm256_shuffle_epi8(outer, k.redGreen);
    const __m256i innerRedGreen = _mm256_shuffle_epi8(inner, k.redGreen);
    const __m256i blue = _mm256_unpacklo_epi64(_mm256_shuffle_epi8(outer, k.blue), _mm256_shuffle_epi8(inner, k.blue));
    return {_mm256_unpacklo_epi64(outerRedGreen, innerRedGreen), _mm256_unpackhi_epi64(outerRedGreen, innerRedGreen),
            blue};
}

// Three channel planes of sixteen means (each at most 255) to sixteen packed
// cells with bits 24-31 zero.
BRANDOLIS_KERNEL_PART void packSixteen(const Channels& m, __m256i& low, __m256i& high) {
    // Blue and green share a 16-bit lane; interleaved with red (whose upper
    // byte is 0), each pair of lanes is one cell.
    const __m256i blueGreen = _mm256_or_si256(m.blue, _mm256_slli_epi16(m.green, 8));
    const __m256i quarter0 = _mm256_unpacklo_epi16(blueGreen, m.red);  // cells 0-3 | 8-11
    const __m256i quarter1 = _mm256_unpackhi_epi16(blueGreen, m.red);  // cells 4-7 | 12-15
    low = _mm256_permute2x128_si256(quarter0, quarter1, 0x20);
    high = _mm256_permute2x128_si256(quarter0, quarter1, 0x31);
}

// The sums of seven of one channel, `at` being column x's offset in its planes.
BRANDOLIS_KERNEL_PART __m256i sumOfSeven(__m256i own, const RowBytes& s, ptrdiff_t at) {
    constexpr ptrdiff_t cell = sizeof(uint16_t);
    const __m256i vertical = _mm256_add_epi16(own, load(s.below + at));
    const __m256i left =
        _mm256_add_epi16(load(s.source + at), _mm256_add_epi16(load(s.source + at - cell), load(s.source + at - 2 * cell)));
    const __m256i right = _mm256_add_epi16(load(s.previous + at + cell), load(s.previous + at + 2 * cell));
    return _mm256_add_epi16(_mm256_add_epi16(vertical, left), right);
}

BRANDOLIS_KERNEL_PART __m256i select(__m256i mask, __m256i whenSet, __m256i otherwise) {
    return _mm256_blendv_epi8(otherwise, whenSet, mask);
}

constexpr bool has(ChannelSet set, ChannelSet channel) { return (set & channel) != 0; }

// A channel outside `channels` is 0 throughout: its sums are not formed, its
// means are 0 and its planes are neither read nor written.
template <DominantLane dominant, ChannelSet channels>
BRANDOLIS_KERNEL_PART Sixteen computeSixteen(const RowBytes& s, int32_t x, const Constants& k) {
    const Channels own = splitSixteen(s.cells + x, k);
    const __m256i zero = _mm256_setzero_si256();
    auto mean = [&](bool present, __m256i ownChannel, ptrdiff_t channel) {
        return present ? _mm256_mulhi_epu16(sumOfSeven(ownChannel, s, columnOffset(x, channel)), k.meanFactor) : zero;
    };
    Channels m{
        mean(has(channels, redChannel), own.red, 0),
        mean(has(channels, greenChannel), own.green, s.green),
        mean(has(channels, blueChannel), own.blue, s.blue),
    };
    const __m256i decides = dominant == DominantLane::red ? m.red : dominant == DominantLane::green ? m.green : m.blue;
    const __m256i cools = _mm256_cmpgt_epi16(k.threshold, decides);
    if (has(channels, redChannel)) m.red = select(cools, _mm256_mulhi_epu16(m.red, k.coolFactor), m.red);
    if (has(channels, greenChannel)) m.green = select(cools, _mm256_mulhi_epu16(m.green, k.coolFactor), m.green);
    if (has(channels, blueChannel)) m.blue = select(cools, _mm256_mulhi_epu16(m.blue, k.coolFactor), m.blue);
    Sixteen out;
    packSixteen(m, out.cellsLow, out.cellsHigh);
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
BRANDOLIS_KERNEL_PART void storeSixteen(const RowBytes& s, int32_t x, const Sixteen& e) {
    store(s.cells + x, e.cellsLow);
    store(s.cells + x + 8, e.cellsHigh);
    store(s.host + x, e.cellsLow);
    store(s.host + x + 8, e.cellsHigh);
    storePlanes<channels>(s.below, s, x, e.mean);
    storePlanes<channels>(s.ownPrevious, s, x, e.own);
}

// The channels in the or of the eight cells of `cells`.
BRANDOLIS_KERNEL_PART ChannelSet channelsInVector(__m256i cells) {
    __m128i any = _mm_or_si128(_mm256_castsi256_si128(cells), _mm256_extracti128_si256(cells, 1));
    any = _mm_or_si128(any, _mm_shuffle_epi32(any, 0x4E));
    any = _mm_or_si128(any, _mm_shuffle_epi32(any, 0xB1));
    return channelsIn(uint32_t(_mm_cvtsi128_si32(any)));
}

// A row of at least sixteen cells. Unless every channel is present already,
// the next row's cells are looked over on the way, sixteen at each step; with
// `withZeros`, the row's share of the zeros goes out on the way too. Rows
// without zeros get a loop of their own, which has registers to spare.
template <DominantLane dominant, ChannelSet channels, bool withZeros>
ChannelSet rowSixteen(const RowSpan& span) {
    constexpr bool lookAhead = channels != allChannels;
    const RowBytes s = rowBytesOf(span);
    const uint32_t* next = span.next;
    const Constants k = constantsFor(span.threshold);
    __m256i ahead = _mm256_setzero_si256();  // one register: the loop has none to spare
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
    // Whole steps, but for the last one when sixteen does not divide the
    // width: then the last sixteen columns overlap it. They are computed
    // before it overwrites any of their inputs and stored after it; the cells
    // both cover get the same value twice.
    const int32_t wholeSteps = span.width % 16 == 0 ? span.width : span.width / 16 * 16 - 16;
    for (int32_t x = 0; x < wholeSteps; x += 16) {
        if (withZeros) {
            uint32_t* const stepEnd = zerosEnd - zeros > zerosPerStep ? zeros + zerosPerStep : zerosEnd;
            for (; zeros != stepEnd; zeros += 8) _mm256_stream_si256(reinterpret_cast<__m256i*>(zeros), zero);
        }
        if (lookAhead) ahead = _mm256_or_si256(ahead, _mm256_or_si256(load(next + x), load(next + x + 8)));
        storeSixteen<channels>(s, x, computeSixteen<dominant, channels>(s, x, k));
    }
    if (wholeSteps != span.width) {
        const int32_t tail = span.width - 16;
        const Sixteen last = computeSixteen<dominant, channels>(s, tail, k);
        storeSixteen<channels>(s, wholeSteps, computeSixteen<dominant, channels>(s, wholeSteps, k));
        storeSixteen<channels>(s, tail, last);
        if (lookAhead) {
            const __m256i lastNext = _mm256_or_si256(load(next + wholeSteps), load(next + wholeSteps + 8));
            ahead = _mm256_or_si256(ahead, _mm256_or_si256(lastNext, _mm256_or_si256(load(next + tail), load(next + tail + 8))));
        }
    }
    for (; zeros != zerosEnd; zeros += 8) _mm256_stream_si256(reinterpret_cast<__m256i*>(zeros), zero);
    return lookAhead ? channelsInVector(ahead) & ~channels : allChannels;
}

void splitRowAvx2(const uint32_t* cells, const PlaneRow& row, int32_t width) {
    if (width < 16) {
        splitRowPlain(cells, row, width);
        return;
    }
    const Constants k = constantsFor(0);
    // The last step may overlap the one before; both write the same values.
    for (int32_t x = 0;; x += 16) {
        if (x > width - 16) x = width - 16;
        const Channels c = splitSixteen(cells + x, k);
        store(row.red + x, c.red);
        store(row.green + x, c.green);
        store(row.blue + x, c.blue);
        if (x == width - 16) break;
    }
}

// One kernel for each set of channels present, for one dominant channel, with
// zeros or without.
template <DominantLane dominant, bool withZeros>
constexpr RowKernel kernelsByChannels[allChannels + 1] = {
    &rowSixteen<dominant, 0, withZeros>, &rowSixteen<dominant, 1, withZeros>, &rowSixteen<dominant, 2, withZeros>,
    &rowSixteen<dominant, 3, withZeros>, &rowSixteen<dominant, 4, withZeros>, &rowSixteen<dominant, 5, withZeros>,
    &rowSixteen<dominant, 6, withZeros>, &rowSixteen<dominant, 7, withZeros>,
};

// By dominant channel, then without zeros or with them.
constexpr const RowKernel* kernels[3][2] = {
    {kernelsByChannels<DominantLane::blue, false>, kernelsByChannels<DominantLane::blue, true>},
    {kernelsByChannels<DominantLane::green, false>, kernelsByChannels<DominantLane::green, true>},
    {kernelsByChannels<DominantLane::red, false>, kernelsByChannels<DominantLane::red, true>},
};

ChannelSet rowKernelAvx2(const RowSpan& s) {
    if (s.width < 16) return rowKernelPlain(s);
    return kernels[int(s.dominant)][s.zeros != nullptr][s.channels & allChannels](s);
}

// The channels present in a row; a row narrower than a vector goes to the
// plain kernel, which reads every plane.
ChannelSet rowChannelsAvx2(const uint32_t* cells, int32_t width) {
    if (width < 16) return allChannels;
    __m256i low = _mm256_setzero_si256(), high = low;
    for (int32_t x = 0;; x += 16) {
        if (x > width - 16) x = width - 16;
        low = _mm256_or_si256(low, load(cells + x));
        high = _mm256_or_si256(high, load(cells + x + 8));
        if (x == width - 16) break;
    }
    return channelsInVector(_mm256_or_si256(low, high));
}

}  // namespace

void propagateFrameAvx2(const PropagationFrame& frame) {
    // Rows narrower than a vector go to the plain kernel, which writes no zeros.
    propagateByRows(frame, {rowKernelAvx2, splitRowAvx2, clearRowsStreaming, rowChannelsAvx2,
                            frame.width >= 16 ? finishZeroStream : nullptr});
}

}  // namespace brandolis
