// SPDX-License-Identifier: MIT
// The definition of the smooth resize: bilinear in fixed point, weights of
// 1/256, rounded once at the end. Each source row is blended across once, into
// planes of 16-bit channel values, and every output row then blends two of
// those rows down. The fast paths are held byte-equal to it.
#include "hosts/common/smooth_scale_paths.h"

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

std::vector<Tap> tapsFor(int32_t fromSize, int32_t toSize) {
    std::vector<Tap> taps(static_cast<size_t>(toSize));
    for (int32_t i = 0; i < toSize; ++i) {
        // The centre of output pixel i, in source pixels, times 256.
        const int64_t centre = ((2 * int64_t{i} + 1) * fromSize * 256) / (2 * int64_t{toSize}) - 128;
        const int64_t clamped = std::clamp<int64_t>(centre, 0, int64_t{fromSize - 1} * 256);
        const auto near = static_cast<int32_t>(clamped / 256);
        taps[static_cast<size_t>(i)] = {near, std::min(near + 1, fromSize - 1), static_cast<uint32_t>(clamped % 256)};
    }
    return taps;
}

uint32_t channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// One output row from two rows of planes; plain loops the compiler vectorises.
void blendDown(const uint16_t* __restrict top, const uint16_t* __restrict bottom, size_t width, uint32_t weight,
               uint32_t* __restrict out) {
    const uint32_t keep = 256 - weight;
    const uint16_t* topGreen = top + width;
    const uint16_t* topBlue = top + 2 * width;
    const uint16_t* bottomGreen = bottom + width;
    const uint16_t* bottomBlue = bottom + 2 * width;
    for (size_t x = 0; x < width; ++x) {
        const uint32_t red = (top[x] * keep + bottom[x] * weight + 32768) >> 16;
        const uint32_t green = (topGreen[x] * keep + bottomGreen[x] * weight + 32768) >> 16;
        const uint32_t blue = (topBlue[x] * keep + bottomBlue[x] * weight + 32768) >> 16;
        out[x] = red << 16 | green << 8 | blue;
    }
}

}  // namespace

void scaleSmoothlyReference(const uint32_t* from, int32_t fromWidth, int32_t fromHeight, int32_t fromPitch,
                            uint32_t* to, int32_t toWidth, int32_t toHeight, int32_t toPitch) {
    const std::vector<Tap> across = tapsFor(fromWidth, toWidth);
    const std::vector<Tap> down = tapsFor(fromHeight, toHeight);
    const auto width = static_cast<size_t>(toWidth);

    // Every source row blended across to the output's width: red, green and
    // blue planes of channel × 256, which fits 16 bits.
    std::vector<uint16_t> wide(static_cast<size_t>(fromHeight) * 3 * width);
    for (int32_t row = 0; row < fromHeight; ++row) {
        const uint32_t* in = from + static_cast<std::ptrdiff_t>(row) * fromPitch;
        uint16_t* planes = wide.data() + static_cast<size_t>(row) * 3 * width;
        for (size_t x = 0; x < width; ++x) {
            const Tap& tap = across[x];
            const uint32_t a = in[tap.near];
            const uint32_t b = in[tap.far];
            const uint32_t keep = 256 - tap.weight;
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                planes[c * width + x] =
                    static_cast<uint16_t>(channel(a, shift) * keep + channel(b, shift) * tap.weight);
            }
        }
    }

    for (int32_t y = 0; y < toHeight; ++y) {
        const Tap& rows = down[static_cast<size_t>(y)];
        const uint16_t* top = wide.data() + static_cast<size_t>(rows.near) * 3 * width;
        const uint16_t* bottom = wide.data() + static_cast<size_t>(rows.far) * 3 * width;
        blendDown(top, bottom, width, rows.weight, to + static_cast<std::ptrdiff_t>(y) * toPitch);
    }
}

}  // namespace brandolis::host
