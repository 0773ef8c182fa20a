// SPDX-License-Identifier: MIT
// The smooth resize's row kernels for AVX2 (run only where the CPU has it): the
// plain loops across, and a blend down by multiply-adds of word pairs, as the
// AVX-512 file does it sixteen pixels at a step.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "hosts/common/smooth_scale_paths.h"

#define BRANDOLIS_SCALE_ROWS_NAMESPACE rows_avx2
#include "hosts/common/smooth_scale_rows.h"

namespace brandolis::host {

namespace rows_avx2 {
namespace {

// See blendDownPaired in smooth_scale_rows_avx512.cpp: the channel values as
// signed words v - 32768, top's and bottom's side by side, times
// (256 - w, w), and 2^23 + 32768 added back, give the plain loop's sums
// exactly. The in-lane interleaves leave pixels 0-3 and 8-11 in one vector,
// 4-7 and 12-15 in the other; a swap of halves puts them back in order.
void blendDownPaired(const uint16_t* __restrict top, const uint16_t* __restrict bottom, size_t width, uint32_t weight,
                     uint32_t* __restrict out) {
    const __m256i flip = _mm256_set1_epi16(short(0x8000));
    const __m256i weights = _mm256_set1_epi32(int((weight << 16) | (256 - weight)));
    const __m256i restore = _mm256_set1_epi32((1 << 23) + 32768);
    const __m256i redBits = _mm256_set1_epi32(0xFF0000);
    const __m256i greenBits = _mm256_set1_epi32(0xFF00);
    auto sums = [&](const uint16_t* t, const uint16_t* b, __m256i& low, __m256i& high) {
        const __m256i above = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t)), flip);
        const __m256i beneath = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), flip);
        low = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(above, beneath), weights), restore);
        high = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(above, beneath), weights), restore);
    };
    // Bits 16-23 of each sum are the channel.
    auto pixels = [&](__m256i red, __m256i green, __m256i blue) {
        return _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(red, redBits), _mm256_and_si256(_mm256_srli_epi32(green, 8), greenBits)),
            _mm256_srli_epi32(blue, 16));
    };
    size_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i redLow, redHigh, greenLow, greenHigh, blueLow, blueHigh;
        sums(top + x, bottom + x, redLow, redHigh);
        sums(top + width + x, bottom + width + x, greenLow, greenHigh);
        sums(top + 2 * width + x, bottom + 2 * width + x, blueLow, blueHigh);
        const __m256i low = pixels(redLow, greenLow, blueLow);
        const __m256i high = pixels(redHigh, greenHigh, blueHigh);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8), _mm256_permute2x128_si256(low, high, 0x31));
    }
    if (x < width) blendDownRange(top, bottom, width, weight, x, out);
}

}  // namespace
}  // namespace rows_avx2

ScaleKernels scaleKernelsAvx2() { return {rows_avx2::blendAcross, rows_avx2::blendDownPaired}; }

}  // namespace brandolis::host
