// SPDX-License-Identifier: MIT
// The propagation pass as defined, one cell at a time in the defining order,
// and the reference path: that pass, then every visible row copied out.
#include "fire/propagation/reference.h"

#include <cstddef>

#include "fire/host_area.h"

namespace brandolis {

CoolingRule coolingRuleFor(const ColourSettings& colours) {
    return {16u - 8u * colours.dominantChannel, colours.channelPeak / 2};
}

void propagateReference(uint32_t* buffer, int32_t width, int32_t height, int32_t fireDepth, CoolingRule rule) {
    // Flat indices in 64 bits: a large area's index can exceed 32 bits.
    const int64_t w = width;
    const int64_t cellCount = (int64_t(height) + 2) * w;
    auto read = [&](int64_t i) -> uint32_t { return i >= 0 && i < cellCount ? buffer[i] : 0u; };

    for (int64_t x = 0; x < w; ++x) {
        for (int32_t k = 0; k < fireDepth; ++k) {
            const int64_t f = (int64_t(height) - k) * w + x;
            const uint32_t cells[7] = {read(f + w), read(f - w), read(f),    read(f - 1),
                                       read(f - 2), read(f + 1), read(f + 2)};
            uint32_t means[3];  // red, green, blue
            for (int c = 0; c < 3; ++c) {
                const uint32_t shift = 16u - 8u * uint32_t(c);
                uint32_t sum = 0;
                for (uint32_t cell : cells) sum += (cell >> shift) & 0xFFu;
                means[c] = meanOfSeven(sum);
            }
            const uint32_t dominant = means[(16u - rule.dominantShift) / 8u];
            if (dominant < rule.threshold) {
                for (uint32_t& m : means) m = cool(m);
            }
            buffer[f - w] = (means[0] << 16) | (means[1] << 8) | means[2];
        }
    }
}

void propagateFrameReference(const PropagationFrame& f) {
    const FireState& s = *f.fire;
    propagateReference(s.fireBuffer, s.cachedWidth, s.cachedHeight, s.fireDepth, f.rule);
    copyRowsToHost(s.fireBuffer, s.cachedWidth, f.origin, f.pitch, 0, s.cachedHeight);
}

}  // namespace brandolis
