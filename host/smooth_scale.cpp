// Bilinear resizing in fixed point: weights of 1/256, rounded once at the end.
#include "host/smooth_scale.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace brandolis::host {

namespace {

// Where an output pixel's centre falls between two source pixels.
struct Tap {
    int32_t near;
    int32_t far;
    uint32_t weight;  // of far, 0 to 256
};

// Works along one axis, so it serves both width and height. Growing 2 pixels to 4 gives centres of
// -64, 64, 192 and 320: the first clamps to 0 and the last to 256, so the edges repeat the border
// pixel, while the two between blend with weights 64 and 192. fromSize must be at least 1, or the
// clamp's bounds would cross.
std::vector<Tap> tapsFor(int32_t fromSize, int32_t toSize) {
    std::vector<Tap> taps(static_cast<size_t>(toSize));
    for (int32_t i = 0; i < toSize; ++i) {
        // The centre of output pixel i, in source pixels, times 256.
        const int64_t centre = ((2 * int64_t{i} + 1) * fromSize * 256) / (2 * int64_t{toSize}) - 128;
        const int64_t clamped = std::clamp<int64_t>(centre, 0, int64_t{fromSize - 1} * 256);
        const auto near = static_cast<int32_t>(clamped / 256);
        // At the last source pixel near + 1 would lie past the end, so far falls back to near.
        taps[static_cast<size_t>(i)] = {near, std::min(near + 1, fromSize - 1), static_cast<uint32_t>(clamped % 256)};
    }
    return taps;
}

// A pixel's three channels blended across a row, each times 256.
struct Blend {
    uint32_t red, green, blue;
};

Blend blendAcross(const uint32_t* row, const Tap& tap) {
    const uint32_t a = row[tap.near];
    const uint32_t b = row[tap.far];
    const uint32_t keep = 256 - tap.weight;
    return {((a >> 16) & 0xFF) * keep + ((b >> 16) & 0xFF) * tap.weight,
            ((a >> 8) & 0xFF) * keep + ((b >> 8) & 0xFF) * tap.weight,
            (a & 0xFF) * keep + (b & 0xFF) * tap.weight};
}

// Both inputs already carry a factor of 256 and weight adds another, hence the shift by 16; 32768
// is half a unit, for rounding to nearest. The largest sum, 255 * 65536 + 32768, fits in 32 bits.
uint32_t blendDown(uint32_t top, uint32_t bottom, uint32_t weight) {
    return (top * (256 - weight) + bottom * weight + 32768) >> 16;
}

}  // namespace

void scaleSmoothly(const uint32_t* from, int32_t fromWidth, int32_t fromHeight, int32_t fromPitch, uint32_t* to,
                   int32_t toWidth, int32_t toHeight, int32_t toPitch) {
    const std::vector<Tap> across = tapsFor(fromWidth, toWidth);
    const std::vector<Tap> down = tapsFor(fromHeight, toHeight);
    for (int32_t y = 0; y < toHeight; ++y) {
        const Tap& rows = down[static_cast<size_t>(y)];
        // Pitches count pixels, not bytes, because the pointers are to uint32_t.
        const uint32_t* top = from + static_cast<std::ptrdiff_t>(rows.near) * fromPitch;
        const uint32_t* bottom = from + static_cast<std::ptrdiff_t>(rows.far) * fromPitch;
        uint32_t* out = to + static_cast<std::ptrdiff_t>(y) * toPitch;
        for (int32_t x = 0; x < toWidth; ++x) {
            const Tap& columns = across[static_cast<size_t>(x)];
            const Blend t = blendAcross(top, columns);
            const Blend b = blendAcross(bottom, columns);
            // The top byte of each source pixel is ignored and comes out as 0.
            out[x] = blendDown(t.red, b.red, rows.weight) << 16 | blendDown(t.green, b.green, rows.weight) << 8 |
                     blendDown(t.blue, b.blue, rows.weight);
        }
    }
}

}  // namespace brandolis::host
