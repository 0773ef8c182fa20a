// The row-by-row pass four cells at a time with SSE2, which every x86-64 CPU
// has: the same scheme as the AVX2 kernel, with the byte shuffle and the
// blend that SSE2 lacks spelled out in shifts and masks.
#include <emmintrin.h>

#include <cstdint>

#include "fire/propagation_clear.h"
#include "fire/propagation_rows.h"

namespace brandolis {

namespace {

struct Constants {
    __m128i rbMask;
    __m128i low8;
    __m128i meanFactor;
    __m128i coolFactor;
    __m128i threshold;      // for a lane holding the mean in bits 0-15 and 0 above
    __m128i thresholdHigh;  // the same moved to bits 16-31
};

// Both multipliers go in as signed shorts, but `_mm_mulhi_epu16` reads the bits as unsigned, so
// 59966 survives the cast. The threshold is at most 256, so even moved up 16 bits it is
// 0x01000000, still positive for the signed compares.
Constants constantsFor(uint32_t threshold) {
    return {
        _mm_set1_epi32(int(rbSplitMask)),     _mm_set1_epi32(0xFF),
        _mm_set1_epi16(short(meanOfSevenMultiplier)), _mm_set1_epi16(short(coolMultiplier)),
        _mm_set1_epi32(int(threshold)),       _mm_set1_epi32(int(threshold << 16)),
    };
}

// `ownRb` and `ownG` are the row's values from before the pass, kept so that `storeFour` can put
// them in `previous` after `cells` is overwritten.
struct Four {
    __m128i cells;
    __m128i rb;
    __m128i g;
    __m128i ownRb;
    __m128i ownG;
};

__m128i load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// SSE2 compares 32-bit lanes as signed, which is harmless as means stay below 256. Red needs no
// masking: with threshold 100, red 99 over blue 255 is 0x006300FF, still below 0x00640000, and red
// 100 is not below it whatever blue holds. Blue is shifted up to push red out.
template <DominantLane dominant>
__m128i coolingMask(__m128i rb, __m128i g, const Constants& k) {
    if constexpr (dominant == DominantLane::red) return _mm_cmpgt_epi32(k.thresholdHigh, rb);
    if constexpr (dominant == DominantLane::green) return _mm_cmpgt_epi32(k.threshold, g);
    return _mm_cmpgt_epi32(k.thresholdHigh, _mm_slli_epi32(rb, 16));
}

__m128i select(__m128i mask, __m128i whenSet, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, whenSet), _mm_andnot_si128(mask, otherwise));
}

template <DominantLane dominant>
Four computeFour(const RowSpan& s, int32_t x, const Constants& k) {
    const __m128i own = load(s.cells + x);
    const __m128i ownRb = _mm_and_si128(own, k.rbMask);
    const __m128i ownG = _mm_and_si128(_mm_srli_epi32(own, 8), k.low8);

    __m128i rb = _mm_add_epi16(ownRb, load(s.below.rb + x));
    __m128i g = _mm_add_epi16(ownG, load(s.below.g + x));
    rb = _mm_add_epi16(rb, _mm_add_epi16(load(s.source.rb + x), load(s.source.rb + x - 1)));
    g = _mm_add_epi16(g, _mm_add_epi16(load(s.source.g + x), load(s.source.g + x - 1)));
    rb = _mm_add_epi16(rb, _mm_add_epi16(load(s.source.rb + x - 2), load(s.previous.rb + x + 1)));
    g = _mm_add_epi16(g, _mm_add_epi16(load(s.source.g + x - 2), load(s.previous.g + x + 1)));
    rb = _mm_add_epi16(rb, load(s.previous.rb + x + 2));
    g = _mm_add_epi16(g, load(s.previous.g + x + 2));

    // The high half of each product is the quotient: a sum of 700 gives 100, and cooling that
    // gives 91.
    rb = _mm_mulhi_epu16(rb, k.meanFactor);
    g = _mm_mulhi_epu16(g, k.meanFactor);
    // The mask is taken from the uncooled means and fills the whole 32-bit lane, so a cell's three
    // channels cool together or not at all.
    const __m128i cooled = coolingMask<dominant>(rb, g, k);
    rb = select(cooled, _mm_mulhi_epu16(rb, k.coolFactor), rb);
    g = select(cooled, _mm_mulhi_epu16(g, k.coolFactor), g);
    return {_mm_or_si128(rb, _mm_slli_epi32(g, 8)), rb, g, ownRb, ownG};
}

void storeFour(const RowSpan& s, int32_t x, const Four& f) {
    store(s.cells + x, f.cells);
    store(s.host + x, f.cells);
    store(s.below.rb + x, f.rb);
    store(s.below.g + x, f.g);
    store(s.previous.rb + x, f.ownRb);
    store(s.previous.g + x, f.ownG);
}

template <DominantLane dominant>
void rowFour(const RowSpan& span) {
    const RowSpan s = span;  // see the AVX2 kernel
    // With fewer than four columns, `tail` would fall before `begin` and the store would reach
    // outside the span.
    if (s.end - s.begin < 4) {
        rowKernelPlain(s);
        return;
    }
    const Constants k = constantsFor(s.threshold);
    // An overlapping last step, as in the AVX2 kernel.
    const int32_t tail = s.end - 4;
    // Computed before the loop, which may overwrite inputs it shares. For columns 2 to 11, `tail`
    // is 8 and the step at 6 rewrites columns 8 and 9; the final store then repeats the same
    // values there.
    const Four last = computeFour<dominant>(s, tail, k);
    for (int32_t x = s.begin; x < tail; x += 4) storeFour(s, x, computeFour<dominant>(s, x, k));
    storeFour(s, tail, last);
}

// Choosing the channel once per row keeps the choice out of the loop over cells.
void rowKernelSse2(const RowSpan& s) {
    switch (s.dominant) {
    case DominantLane::red: rowFour<DominantLane::red>(s); break;
    case DominantLane::green: rowFour<DominantLane::green>(s); break;
    case DominantLane::blue: rowFour<DominantLane::blue>(s); break;
    }
}

}  // namespace

void propagateFrameSse2(const PropagationFrame& frame) { propagateByRows(frame, rowKernelSse2, clearRowsStreaming); }

}  // namespace brandolis
