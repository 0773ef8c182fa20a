// SPDX-License-Identifier: MIT
// The smooth resize's row kernels compiled for AVX-512 F and BW (run only where
// the CPU has them): the plain loops, and a blend across that takes each 16
// output pixels' sources from two registers by permutes instead of 32 loads.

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
        const __mmask16 highMask =
            left >= 32 ? __mmask16(0xFFFF) : left <= 16 ? __mmask16(0) : __mmask16((1u << (left - 16)) - 1);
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
        const __m512i redBlue =
            _mm512_add_epi32(_mm512_mullo_epi32(_mm512_and_si512(a, redBlueMask), keep),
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

}  // namespace
}  // namespace rows_avx512

ScaleKernels scaleKernelsAvx512() { return {rows_avx512::blendAcrossPermuted, rows_avx512::blendDown}; }

}  // namespace brandolis::host
