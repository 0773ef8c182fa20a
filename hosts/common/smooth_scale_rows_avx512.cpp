// SPDX-License-Identifier: MIT
// The smooth resize's row kernels for AVX-512 F and BW (run only where the CPU
// has them): a blend across that takes each 16 output pixels' sources from two
// registers by permutes instead of 32 loads, and a blend down by multiply-adds
// of word pairs; the plain loops for the ends of rows.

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

#include "hosts/common/smooth_scale_paths.h"

#define BRANDOLIS_SCALE_ROWS_NAMESPACE rows_avx512
#include "hosts/common/smooth_scale_rows.h"

namespace brandolis::host {

namespace rows_avx512 {
namespace {

// Output pixels x to x + 15 when all their sources lie within 32 pixels of
// the first one's near pixel, as in any enlargement: the 32 pixels from there
// (those past the row's end not read), and each output's two taken by index.
// Then the plain loops' arithmetic sixteen lanes at a time.
void blendAcrossPermuted(const uint32_t* in, int32_t fromWidth, ScaleTaps taps, size_t width,
                         uint16_t* __restrict planes) {
    uint16_t* red = planes;
    uint16_t* green = planes + width;
    uint16_t* blue = planes + 2 * width;
    const __m512i redBlueMask = _mm512_set1_epi32(0xFF00FF);
    const __m512i byteMask = _mm512_set1_epi32(0xFF);
    const __m512i full = _mm512_set1_epi32(256);
    size_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const int32_t base = taps.near[x];
        const int32_t span = taps.far[x + 15] - base;  // far only grows along the row
        if (span >= 32) {
            blendAcrossRange(in, taps, x, x + 16, red, green, blue);
            continue;
        }
        const int32_t left = fromWidth - base;  // at least 1
        const __mmask16 lowMask = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
        const __mmask16 highMask = left >= 32   ? __mmask16(0xFFFF)
                                   : left <= 16 ? __mmask16(0)
                                                : __mmask16((1u << (left - 16)) - 1);
        const __m512i low = _mm512_maskz_loadu_epi32(lowMask, in + base);
        const __m512i high = _mm512_maskz_loadu_epi32(highMask, in + base + 16);
        const __m512i baseVector = _mm512_set1_epi32(base);
        const __m512i nearIndex =
            _mm512_sub_epi32(_mm512_loadu_si512(reinterpret_cast<const void*>(taps.near + x)), baseVector);
        const __m512i farIndex =
            _mm512_sub_epi32(_mm512_loadu_si512(reinterpret_cast<const void*>(taps.far + x)), baseVector);
        const __m512i a = _mm512_permutex2var_epi32(low, nearIndex, high);
        const __m512i b = _mm512_permutex2var_epi32(low, farIndex, high);
        const __m512i weight = _mm512_loadu_si512(reinterpret_cast<const void*>(taps.weight + x));
        const __m512i keep = _mm512_sub_epi32(full, weight);
        const __m512i redBlue = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_and_si512(a, redBlueMask), keep),
                                                 _mm512_mullo_epi32(_mm512_and_si512(b, redBlueMask), weight));
        const __m512i greens =
            _mm512_add_epi32(_mm512_mullo_epi32(_mm512_and_si512(_mm512_srli_epi32(a, 8), byteMask), keep),
                             _mm512_mullo_epi32(_mm512_and_si512(_mm512_srli_epi32(b, 8), byteMask), weight));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(red + x), _mm512_cvtepi32_epi16(_mm512_srli_epi32(redBlue, 16)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(green + x), _mm512_cvtepi32_epi16(greens));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(blue + x), _mm512_cvtepi32_epi16(redBlue));
    }
    blendAcrossRange(in, taps, x, width, red, green, blue);
}

// One output row down, 32 pixels at a step, by multiply-adds of word pairs:
// each channel value v (at most 255 × 256) as the signed word v − 32768, top's
// and bottom's side by side, times (256 − w, w), gives top·(256 − w) +
// bottom·w − 2^23 in a dword, exactly; 2^23 + 32768 brings back the sum and
// the rounding of the plain loop. The pairs come from in-lane interleaves, so
// each half of the pixels is in lane order, put back in column order by a
// permute of quadwords on the way out.
//
// Measured on Zen 5 against the plain loops compiled here: 0.75-0.84 of their
// time for 1080p pictures; for 4K ones (33 MB, out of the caches, where the
// stores' bandwidth decides) the same within the noise.
void blendDownPaired(const uint16_t* __restrict top, const uint16_t* __restrict bottom, size_t width, uint32_t weight,
                     uint32_t* __restrict out) {
    const __m512i flip = _mm512_set1_epi16(short(0x8000));
    const __m512i weights = _mm512_set1_epi32(int((weight << 16) | (256 - weight)));
    const __m512i restore = _mm512_set1_epi32((1 << 23) + 32768);
    const __m512i redBits = _mm512_set1_epi32(0xFF0000);
    const __m512i greenBits = _mm512_set1_epi32(0xFF00);
    const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    // The sums of one channel for the step's pixels: the interleaves' low
    // halves, then their high halves.
    auto sums = [&](const uint16_t* t, const uint16_t* b, __m512i& low, __m512i& high) {
        const __m512i above = _mm512_xor_si512(_mm512_loadu_si512(reinterpret_cast<const void*>(t)), flip);
        const __m512i beneath = _mm512_xor_si512(_mm512_loadu_si512(reinterpret_cast<const void*>(b)), flip);
        low = _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(above, beneath), weights), restore);
        high = _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(above, beneath), weights), restore);
    };
    // Bits 16-23 of each sum are the channel.
    auto pixels = [&](__m512i red, __m512i green, __m512i blue) {
        return _mm512_ternarylogic_epi32(_mm512_and_si512(red, redBits),
                                         _mm512_and_si512(_mm512_srli_epi32(green, 8), greenBits),
                                         _mm512_srli_epi32(blue, 16), 0xFE);
    };
    size_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m512i redLow, redHigh, greenLow, greenHigh, blueLow, blueHigh;
        sums(top + x, bottom + x, redLow, redHigh);
        sums(top + width + x, bottom + width + x, greenLow, greenHigh);
        sums(top + 2 * width + x, bottom + 2 * width + x, blueLow, blueHigh);
        const __m512i low = pixels(redLow, greenLow, blueLow);
        const __m512i high = pixels(redHigh, greenHigh, blueHigh);
        _mm512_storeu_si512(reinterpret_cast<void*>(out + x), _mm512_permutex2var_epi64(low, firstHalf, high));
        _mm512_storeu_si512(reinterpret_cast<void*>(out + x + 16), _mm512_permutex2var_epi64(low, secondHalf, high));
    }
    if (x < width) blendDownRange(top, bottom, width, weight, x, out);
}

}  // namespace
}  // namespace rows_avx512

ScaleKernels scaleKernelsAvx512() { return {rows_avx512::blendAcrossPermuted, rows_avx512::blendDownPaired}; }

}  // namespace brandolis::host
