// SPDX-License-Identifier: MIT
// The seed row's ignition sixteen columns at a time with AVX-512 (F, BW, VL).
//
// One column's outcome waits on its left neighbour's new value only through
// which of two limits its draw is held to (that for its other two neighbours'
// count n, or for n + 1), and a draw below the lower limit is below the higher
// one too. With g the columns that ignite whatever their left neighbour does
// and p those that ignite only beside a burning one, "burns" runs along the row
// as a carry runs through the sum of the masks g | p and g: one addition of two
// 16-bit masks settles sixteen columns. Everything else a column needs (its
// draw, its old neighbours, its limits, its colour) waits on nothing, and goes
// in vectors: sixteen draws at once from the state before them, by FireRandom's
// step taken 1 to 16 times (a_k * state + c_k), the same numbers in the same
// order as one draw after another.

#include "fire/propagation/x86/avx512_intrinsics.h"

#include <cstdint>

#include "fire/fire_random.h"
#include "fire/ignition.h"
#include "fire/random_jumps.h"

namespace brandolis {

namespace {

constexpr int32_t lanes = 16;

constexpr RandomJumps<lanes> randomJumps = randomJumpsOf<lanes>();

}  // namespace

void igniteSeedRowAvx512(uint32_t* seed, int32_t width, int32_t bias, const ColourSettings& colours) {
    if (width < 5) return;
    // The limits for n = 0 to 3 are 0, 26, 53 and 80 above the lowest, which
    // holds for every bias (n * 80 / 3 rounded down).
    const int32_t lowest = 12 + bias;
    const bool custom = colours.customColour != 0;
    const __m512i runColour = _mm512_set1_epi32(int(custom ? colours.seedColour : defaultRunColour));
    const __m512i otherColour = _mm512_set1_epi32(int(custom ? colours.seedColour : defaultIgnitionColour));
    // A custom colour of 0 ignites cells that stay 0 and count as out.
    const bool ignitionShows = !custom || colours.seedColour != 0;
    const __m512i steps = _mm512_loadu_si512(randomJumps.a + 1);
    const __m512i offsets = _mm512_loadu_si512(randomJumps.c + 1);
    const __m512i valueBits = _mm512_set1_epi32(0x7FFF);
    const __m512i hundred = _mm512_set1_epi32(100);
    // v / 100 as (v * 5243) >> 19, exact for every v below 2^15.
    const __m512i reciprocal = _mm512_set1_epi32(5243);
    const __m512i limitsOut = _mm512_set1_epi32(lowest), limitsBeside = _mm512_set1_epi32(lowest + 26);
    const __m512i first = _mm512_set1_epi32(26), others = _mm512_set1_epi32(27);
    uint32_t random = fireRandomState();
    uint32_t leftBurns = seed[1] != 0;
    for (int32_t x = 2; x <= width - 3; x += lanes) {
        const int32_t count = width - 2 - x < lanes ? width - 2 - x : lanes;
        const __mmask16 inRow = __mmask16((1u << count) - 1u);
        const __m512i states = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_set1_epi32(int(random)), steps), offsets);
        random = randomJumps.a[count] * random + randomJumps.c[count];
        const __m512i values = _mm512_and_si512(_mm512_srli_epi32(states, 16), valueBits);
        const __m512i quotients = _mm512_srli_epi32(_mm512_mullo_epi32(values, reciprocal), 19);
        const __m512i draws = _mm512_sub_epi32(values, _mm512_mullo_epi32(quotients, hundred));
        // The previous frame's values of each column and of its right neighbour.
        const __mmask16 own = _mm512_test_epi32_mask(_mm512_maskz_loadu_epi32(inRow, seed + x), _mm512_set1_epi32(-1));
        const __mmask16 right =
            _mm512_test_epi32_mask(_mm512_maskz_loadu_epi32(inRow, seed + x + 1), _mm512_set1_epi32(-1));
        const __mmask16 atLeastOne = _kor_mask16(own, right), both = _kand_mask16(own, right);
        // The limit for the count without the left neighbour, and with it.
        __m512i limitOut = _mm512_mask_add_epi32(limitsOut, atLeastOne, limitsOut, first);
        limitOut = _mm512_mask_add_epi32(limitOut, both, limitOut, others);
        __m512i limitBeside = _mm512_mask_add_epi32(limitsBeside, atLeastOne, limitsBeside, others);
        limitBeside = _mm512_mask_add_epi32(limitBeside, both, limitBeside, others);
        uint32_t always = _mm512_mask_cmplt_epi32_mask(inRow, draws, limitOut);
        uint32_t beside = _mm512_mask_cmplt_epi32_mask(inRow, draws, limitBeside);
        if (!ignitionShows) always = beside = 0;
        // Bit i: whether column x + i finds its left neighbour burning; bit
        // i + 1: whether it burns itself.
        const uint32_t carries = (always + beside + leftBurns) ^ always ^ beside;
        const __mmask16 left = __mmask16(carries), burns = __mmask16(carries >> 1);
        leftBurns = (carries >> count) & 1u;
        // Orange where all three burn, red elsewhere (or the custom colour).
        const __m512i colour = _mm512_mask_blend_epi32(_kand_mask16(both, left), otherColour, runColour);
        _mm512_mask_storeu_epi32(seed + x, inRow, _mm512_maskz_mov_epi32(burns, colour));
    }
    fireRandomSeed(random);
}

}  // namespace brandolis
