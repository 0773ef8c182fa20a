// The row-by-row pass eight cells at a time with AVX2.
//
// Each 32-bit lane is one cell, so neighbours are plain unaligned loads of the
// working planes at x - 2 .. x + 2 and no lane ever crosses to another cell.
#include <immintrin.h>

#include <cstdint>

#include "fire/propagation_rows.h"
#include "fire/propagation_clear.h"

namespace brandolis {

namespace {

struct Constants {
    __m256i rbMask;
    __m256i greenPick;   // byte shuffle moving green to bits 0-7, zero above
    __m256i meanFactor;
    __m256i coolFactor;
    __m256i threshold;       // for a lane holding the mean in bits 0-15 and 0 above
    __m256i thresholdHigh;   // the same moved to bits 16-31
};

Constants constantsFor(uint32_t threshold) {
    const char z = char(0x80);
    return {
        _mm256_set1_epi32(int(rbSplitMask)),
        _mm256_setr_epi8(1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z,
                         1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z),
        _mm256_set1_epi16(short(meanOfSevenMultiplier)),
        _mm256_set1_epi16(short(coolMultiplier)),
        _mm256_set1_epi32(int(threshold)),
        _mm256_set1_epi32(int(threshold << 16)),
    };
}

// Eight finished cells: packed, and split for the working planes.
struct Eight {
    __m256i cells;
    __m256i rb;
    __m256i g;
    __m256i ownRb;  // the previous values, split
    __m256i ownG;
};

__m256i load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
void store(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// All-ones in the cells whose dominant mean lies below the threshold. Red
// compares in place: blue below it is less than 2^16.
template <DominantLane dominant>
__m256i coolingMask(__m256i rb, __m256i g, const Constants& k) {
    if constexpr (dominant == DominantLane::red) return _mm256_cmpgt_epi32(k.thresholdHigh, rb);
    if constexpr (dominant == DominantLane::green) return _mm256_cmpgt_epi32(k.threshold, g);
    return _mm256_cmpgt_epi32(k.thresholdHigh, _mm256_slli_epi32(rb, 16));
}

template <DominantLane dominant>
Eight computeEight(const RowSpan& s, int32_t x, const Constants& k) {
    const __m256i own = load(s.cells + x);
    const __m256i ownRb = _mm256_and_si256(own, k.rbMask);
    const __m256i ownG = _mm256_shuffle_epi8(own, k.greenPick);

    __m256i rb = _mm256_add_epi16(ownRb, load(s.below.rb + x));
    __m256i g = _mm256_add_epi16(ownG, load(s.below.g + x));
    rb = _mm256_add_epi16(rb, _mm256_add_epi16(load(s.source.rb + x), load(s.source.rb + x - 1)));
    g = _mm256_add_epi16(g, _mm256_add_epi16(load(s.source.g + x), load(s.source.g + x - 1)));
    rb = _mm256_add_epi16(rb, _mm256_add_epi16(load(s.source.rb + x - 2), load(s.previous.rb + x + 1)));
    g = _mm256_add_epi16(g, _mm256_add_epi16(load(s.source.g + x - 2), load(s.previous.g + x + 1)));
    rb = _mm256_add_epi16(rb, load(s.previous.rb + x + 2));
    g = _mm256_add_epi16(g, load(s.previous.g + x + 2));

    rb = _mm256_mulhi_epu16(rb, k.meanFactor);
    g = _mm256_mulhi_epu16(g, k.meanFactor);
    const __m256i cooled = coolingMask<dominant>(rb, g, k);
    rb = _mm256_blendv_epi8(rb, _mm256_mulhi_epu16(rb, k.coolFactor), cooled);
    g = _mm256_blendv_epi8(g, _mm256_mulhi_epu16(g, k.coolFactor), cooled);
    return {_mm256_or_si256(rb, _mm256_slli_epi32(g, 8)), rb, g, ownRb, ownG};
}

void storeEight(const RowSpan& s, int32_t x, const Eight& e) {
    store(s.cells + x, e.cells);
    store(s.host + x, e.cells);
    store(s.below.rb + x, e.rb);
    store(s.below.g + x, e.g);
    store(s.previous.rb + x, e.ownRb);
    store(s.previous.g + x, e.ownG);
}

template <DominantLane dominant>
void rowEight(const RowSpan& span) {
    // A copy, so the stores through the row pointers cannot be taken to change it.
    const RowSpan s = span;
    if (s.end - s.begin < 8) {
        rowKernelPlain(s);
        return;
    }
    const Constants k = constantsFor(s.threshold);
    // The last eight columns overlap the loop's last step when the interior is
    // not a multiple of eight. They are computed before the loop overwrites
    // any of their inputs and stored after it; the cells both cover get the
    // same value twice.
    const int32_t tail = s.end - 8;
    const Eight last = computeEight<dominant>(s, tail, k);
    for (int32_t x = s.begin; x < tail; x += 8) storeEight(s, x, computeEight<dominant>(s, x, k));
    storeEight(s, tail, last);
}

void rowKernelAvx2(const RowSpan& s) {
    switch (s.dominant) {
    case DominantLane::red: rowEight<DominantLane::red>(s); break;
    case DominantLane::green: rowEight<DominantLane::green>(s); break;
    case DominantLane::blue: rowEight<DominantLane::blue>(s); break;
    }
}

}  // namespace

void propagateFrameAvx2(const PropagationFrame& frame) { propagateByRows(frame, rowKernelAvx2, clearRowsStreaming); }

}  // namespace brandolis
