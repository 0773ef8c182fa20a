// SPDX-License-Identifier: MIT
// The seed row's ignition eight columns at a time with AVX2: the scheme of the
// AVX-512 ignition (ignition_avx512.cpp), with the compares' lanes made
// into bits by movemask and the bits back into lanes by a test against one
// bit a lane.
#include <immintrin.h>

#include <cstdint>

#include "fire/fire_random.h"
#include "fire/ignition.h"
#include "fire/random_jumps.h"

namespace brandolis {

namespace {

constexpr int32_t lanes = 8;

constexpr RandomJumps<lanes> randomJumps = randomJumpsOf<lanes>();

// Lane i: all ones where bit i of `bits` is set.
[[gnu::always_inline]] inline __m256i lanesOf(uint32_t bits, __m256i laneBits) {
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(bits)), laneBits), laneBits);
}

}  // namespace

void igniteSeedRowAvx2(uint32_t* seed, int32_t width, int32_t bias, const ColourSettings& colours) {
    if (width < 5) return;
    const int32_t lowest = 12 + bias;  // the limits are 0, 26, 53 and 80 above it
    const bool custom = colours.customColour != 0;
    const __m256i runColour = _mm256_set1_epi32(int(custom ? colours.seedColour : defaultRunColour));
    const __m256i otherColour = _mm256_set1_epi32(int(custom ? colours.seedColour : defaultIgnitionColour));
    const bool ignitionShows = !custom || colours.seedColour != 0;
    const __m256i steps = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(randomJumps.a + 1));
    const __m256i offsets = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(randomJumps.c + 1));
    const __m256i valueBits = _mm256_set1_epi32(0x7FFF);
    const __m256i hundred = _mm256_set1_epi32(100);
    const __m256i reciprocal = _mm256_set1_epi32(5243);  // v / 100 = (v * 5243) >> 19 below 2^15
    const __m256i zero = _mm256_setzero_si256();
    const __m256i limitsOut = _mm256_set1_epi32(lowest), limitsBeside = _mm256_set1_epi32(lowest + 26);
    const __m256i first = _mm256_set1_epi32(26), others = _mm256_set1_epi32(27);
    const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    uint32_t random = fireRandomState();
    uint32_t leftBurns = seed[1] != 0;
    for (int32_t x = 2; x <= width - 3; x += lanes) {
        const int32_t count = width - 2 - x < lanes ? width - 2 - x : lanes;
        const uint32_t inRowBits = (1u << count) - 1u;
        const __m256i inRow = lanesOf(inRowBits, laneBits);
        const __m256i states = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(int(random)), steps), offsets);
        random = randomJumps.a[count] * random + randomJumps.c[count];
        const __m256i values = _mm256_and_si256(_mm256_srli_epi32(states, 16), valueBits);
        const __m256i quotients = _mm256_srli_epi32(_mm256_mullo_epi32(values, reciprocal), 19);
        const __m256i draws = _mm256_sub_epi32(values, _mm256_mullo_epi32(quotients, hundred));
        // Where the previous frame's value of the column, and of its right
        // neighbour, is 0; lanes past the row read nothing.
        const __m256i ownOut =
            _mm256_cmpeq_epi32(_mm256_maskload_epi32(reinterpret_cast<const int*>(seed + x), inRow), zero);
        const __m256i rightOut =
            _mm256_cmpeq_epi32(_mm256_maskload_epi32(reinterpret_cast<const int*>(seed + x + 1), inRow), zero);
        const __m256i atLeastOne = _mm256_andnot_si256(_mm256_and_si256(ownOut, rightOut), inRow);
        const __m256i both = _mm256_andnot_si256(_mm256_or_si256(ownOut, rightOut), inRow);
        const __m256i limitOut = _mm256_add_epi32(
            limitsOut, _mm256_add_epi32(_mm256_and_si256(atLeastOne, first), _mm256_and_si256(both, others)));
        const __m256i limitBeside = _mm256_add_epi32(
            limitsBeside, _mm256_add_epi32(_mm256_and_si256(atLeastOne, others), _mm256_and_si256(both, others)));
        auto bitsOf = [](__m256i lanes) { return uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(lanes))); };
        uint32_t always = bitsOf(_mm256_cmpgt_epi32(limitOut, draws)) & inRowBits;
        uint32_t beside = bitsOf(_mm256_cmpgt_epi32(limitBeside, draws)) & inRowBits;
        if (!ignitionShows) always = beside = 0;
        // Bit i: whether column x + i finds its left neighbour burning; bit
        // i + 1: whether it burns itself.
        const uint32_t carries = (always + beside + leftBurns) ^ always ^ beside;
        leftBurns = (carries >> count) & 1u;
        const __m256i run = _mm256_and_si256(both, lanesOf(carries, laneBits));
        const __m256i colour = _mm256_blendv_epi8(otherColour, runColour, run);
        const __m256i cells = _mm256_and_si256(colour, lanesOf(carries >> 1, laneBits));
        _mm256_maskstore_epi32(reinterpret_cast<int*>(seed + x), inRow, cells);
    }
    fireRandomSeed(random);
}

}  // namespace brandolis
