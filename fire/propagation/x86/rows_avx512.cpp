// The row-by-row pass thirty-two cells at a time with AVX-512 (F, BW and VL).
//
// The scheme is the AVX2 kernel's, one vector of 32 16-bit lanes to a channel
// of 32 cells: planes of channel values in the working rows, packed pixels only
// in the FireBuffer's own row and the output. Two things are cheaper here: a
// cross-lane word permute takes 32 cells from packed form to a plane and back
// in column order, with no shuffles within 128-bit lanes to undo, and the
// cooling is a compare into a mask and one masked multiply a channel.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "fire/propagation/rows.h"
#include "fire/propagation/x86/clear_rows.h"

namespace brandolis {

namespace {

// The kernel's pieces pass vectors by value; they must be inlined into the row
// loop, or every call goes through memory.
#define BRANDOLIS_KERNEL_PART [[gnu::always_inline]] inline

// Word indices for _mm512_permutex2var_epi16 over two vectors (a, b): 0-31 are
// a's words, 32-63 b's.
struct WordIndices {
    alignas(64) uint16_t words[32];
};

// Word 2i of 32 packed cells (cells 0-15 in a, 16-31 in b): blue and green of
// cell i. Word 2i + 1: red and bits 24-31.
constexpr WordIndices lowWordsOfCells() {
    WordIndices w{};
    for (int i = 0; i < 32; ++i) w.words[i] = uint16_t(2 * i);
    return w;
}
constexpr WordIndices highWordsOfCells() {
    WordIndices w{};
    for (int i = 0; i < 32; ++i) w.words[i] = uint16_t(2 * i + 1);
    return w;
}
// Cells `first` to `first` + 15 from a plane of blue-and-green words (a) and
// one of red words (b).
constexpr WordIndices cellsFromPlanes(int first) {
    WordIndices w{};
    for (int i = 0; i < 16; ++i) {
        w.words[2 * i] = uint16_t(first + i);
        w.words[2 * i + 1] = uint16_t(32 + first + i);
    }
    return w;
}

constexpr WordIndices lowWords = lowWordsOfCells();
constexpr WordIndices highWords = highWordsOfCells();
constexpr WordIndices firstSixteen = cellsFromPlanes(0);
constexpr WordIndices lastSixteen = cellsFromPlanes(16);

struct Constants {
    __m512i lowWords;
    __m512i highWords;
    __m512i firstSixteen;
    __m512i lastSixteen;
    __m512i byte;
    __m512i meanFactor;
    __m512i coolFactor;
    __m512i threshold;
};

BRANDOLIS_KERNEL_PART __m512i indices(const WordIndices& w) { return _mm512_load_si512(w.words); }

Constants constantsFor(uint32_t threshold) {
    return {
        indices(lowWords),
        indices(highWords),
        indices(firstSixteen),
        indices(lastSixteen),
        _mm512_set1_epi16(0xFF),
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

// The row's pointers as plain values, with the working rows given by their red
// planes and the other planes reached by fixed distances from them, as in the
// AVX2 kernel.
struct Rows {
    uint32_t* cells;
    uint32_t* host;
    const char* source;
    char* below;
    const char* previous;
    char* ownPrevious;
    ptrdiff_t green;  // bytes from a working row's red plane to its green one
    ptrdiff_t blue;   // and to its blue one
};

Rows rowsOf(const RowSpan& span) {
    auto bytes = [](const uint16_t* p) { return reinterpret_cast<const char*>(p); };
    return {span.cells,
            span.host,
            bytes(span.source.red),
            reinterpret_cast<char*>(span.below.red),
            bytes(span.previous.red),
            reinterpret_cast<char*>(span.ownPrevious.red),
            bytes(span.source.green) - bytes(span.source.red),
            bytes(span.source.blue) - bytes(span.source.red)};
}

// Where column x of a channel's plane lies from its row's red plane.
BRANDOLIS_KERNEL_PART ptrdiff_t columnOffset(int32_t x, ptrdiff_t channel) {
    return ptrdiff_t(x) * ptrdiff_t(sizeof(uint16_t)) + channel;
}

BRANDOLIS_KERNEL_PART __m512i load(const void* p) { return _mm512_loadu_si512(p); }
BRANDOLIS_KERNEL_PART void store(void* p, __m512i v) { _mm512_storeu_si512(p, v); }

// Thirty-two packed cells to three channel planes.
BRANDOLIS_KERNEL_PART Channels splitThirtyTwo(const uint32_t* cells, const Constants& k) {
    const __m512i first = load(cells), second = load(cells + 16);
    const __m512i blueGreen = _mm512_permutex2var_epi16(first, k.lowWords, second);
    const __m512i red = _mm512_permutex2var_epi16(first, k.highWords, second);
    return {_mm512_and_si512(red, k.byte), _mm512_srli_epi16(blueGreen, 8), _mm512_and_si512(blueGreen, k.byte)};
}

// Three channel planes of thirty-two means (each at most 255) to thirty-two
// packed cells with bits 24-31 zero.
BRANDOLIS_KERNEL_PART void packThirtyTwo(const Channels& m, const Constants& k, __m512i& low, __m512i& high) {
    const __m512i blueGreen = _mm512_or_si512(m.blue, _mm512_slli_epi16(m.green, 8));
    low = _mm512_permutex2var_epi16(blueGreen, k.firstSixteen, m.red);
    high = _mm512_permutex2var_epi16(blueGreen, k.lastSixteen, m.red);
}

// The sums of seven of one channel, `at` being column x's offset in its planes.
BRANDOLIS_KERNEL_PART __m512i sumOfSeven(__m512i own, const Rows& s, ptrdiff_t at) {
    constexpr ptrdiff_t cell = sizeof(uint16_t);
    const __m512i vertical = _mm512_add_epi16(own, load(s.below + at));
    const __m512i left = _mm512_add_epi16(load(s.source + at),
                                          _mm512_add_epi16(load(s.source + at - cell), load(s.source + at - 2 * cell)));
    const __m512i right = _mm512_add_epi16(load(s.previous + at + cell), load(s.previous + at + 2 * cell));
    return _mm512_add_epi16(_mm512_add_epi16(vertical, left), right);
}

constexpr bool has(ChannelSet set, ChannelSet channel) { return (set & channel) != 0; }

// A channel outside `channels` is 0 throughout: its sums are not formed, its
// means are 0 and its planes are neither read nor written.
template <DominantLane dominant, ChannelSet channels>
BRANDOLIS_KERNEL_PART ThirtyTwo computeThirtyTwo(const Rows& s, int32_t x, const Constants& k) {
    const Channels own = splitThirtyTwo(s.cells + x, k);
    const __m512i zero = _mm512_setzero_si512();
    auto mean = [&](bool present, __m512i ownChannel, ptrdiff_t channel) {
        return present ? _mm512_mulhi_epu16(sumOfSeven(ownChannel, s, columnOffset(x, channel)), k.meanFactor) : zero;
    };
    Channels m{
        mean(has(channels, redChannel), own.red, 0),
        mean(has(channels, greenChannel), own.green, s.green),
        mean(has(channels, blueChannel), own.blue, s.blue),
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
BRANDOLIS_KERNEL_PART void storePlanes(char* red, const Rows& s, int32_t x, const Channels& c) {
    if (has(channels, redChannel)) store(red + columnOffset(x, 0), c.red);
    if (has(channels, greenChannel)) store(red + columnOffset(x, s.green), c.green);
    if (has(channels, blueChannel)) store(red + columnOffset(x, s.blue), c.blue);
}

template <ChannelSet channels>
BRANDOLIS_KERNEL_PART void storeThirtyTwo(const Rows& s, int32_t x, const ThirtyTwo& e) {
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
    const Rows s = rowsOf(span);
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
    for (int32_t x = 0; x < wholeSteps; x += 32) {
        if (withZeros) {
            uint32_t* const stepEnd = zerosEnd - zeros > zerosPerStep ? zeros + zerosPerStep : zerosEnd;
            for (; zeros != stepEnd; zeros += 8) _mm256_stream_si256(reinterpret_cast<__m256i*>(zeros), zero);
        }
        if (lookAhead) ahead = _mm512_or_si512(ahead, orOfThirtyTwo(next + x));
        storeThirtyTwo<channels>(s, x, computeThirtyTwo<dominant, channels>(s, x, k));
    }
    if (wholeSteps != span.width) {
        const int32_t tail = span.width - 32;
        const ThirtyTwo last = computeThirtyTwo<dominant, channels>(s, tail, k);
        storeThirtyTwo<channels>(s, wholeSteps, computeThirtyTwo<dominant, channels>(s, wholeSteps, k));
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
