// SPDX-License-Identifier: MIT
// The smooth resize's row kernels as plain loops, included once by each file
// that compiles them for an instruction set, inside a namespace of its own.
// Internal linkage and no library templates: nothing here may become a copy
// the linker shares with code built for a narrower CPU.
//
// They compute what the reference does in a form that vectorises well:
// a·(256 − w) + b·w is a·256 + (b − a)·w, exact in 32-bit integers, and the
// three channels of a pixel across are two products (red and blue share one
// 32-bit lane, 16 bits each, as neither exceeds 255 × 256).

#ifndef BRANDOLIS_SCALE_ROWS_NAMESPACE
#error "define BRANDOLIS_SCALE_ROWS_NAMESPACE before including this file"
#endif

namespace brandolis::host::BRANDOLIS_SCALE_ROWS_NAMESPACE {
namespace {

// Output pixels `from` to `to` - 1 across, into planes of their own.
void blendAcrossRange(const uint32_t* in, ScaleTaps taps, size_t from, size_t to, uint16_t* __restrict red,
                      uint16_t* __restrict green, uint16_t* __restrict blue) {
    for (size_t x = from; x < to; ++x) {
        const uint32_t a = in[taps.near[x]];
        const uint32_t b = in[taps.far[x]];
        const uint32_t weight = taps.weight[x];
        const uint32_t keep = 256 - weight;
        const uint32_t redBlue = (a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight;
        const uint32_t greens = (a >> 8 & 0xFF) * keep + (b >> 8 & 0xFF) * weight;
        red[x] = static_cast<uint16_t>(redBlue >> 16);
        green[x] = static_cast<uint16_t>(greens);
        blue[x] = static_cast<uint16_t>(redBlue);
    }
}

[[maybe_unused]] void blendAcross(const uint32_t* in, int32_t, ScaleTaps taps, size_t width, uint16_t* planes) {
    blendAcrossRange(in, taps, 0, width, planes, planes + width, planes + 2 * width);
}

// Output pixels `from` to `width` - 1 of one row down; rows of planes
// `width` values apart.
void blendDownRange(const uint16_t* __restrict top, const uint16_t* __restrict bottom, size_t width, uint32_t weight,
                    size_t from, uint32_t* __restrict out) {
    const auto w = static_cast<int32_t>(weight);
    const uint16_t* topGreen = top + width;
    const uint16_t* topBlue = top + 2 * width;
    const uint16_t* bottomGreen = bottom + width;
    const uint16_t* bottomBlue = bottom + 2 * width;
    for (size_t x = from; x < width; ++x) {
        // Each sum is the reference's (top·keep + bottom·w + 32768), below 2^24;
        // its bits 16-23 are the channel.
        const int32_t red = (int32_t{top[x]} << 8) + (int32_t{bottom[x]} - int32_t{top[x]}) * w + 32768;
        const int32_t green =
            (int32_t{topGreen[x]} << 8) + (int32_t{bottomGreen[x]} - int32_t{topGreen[x]}) * w + 32768;
        const int32_t blue = (int32_t{topBlue[x]} << 8) + (int32_t{bottomBlue[x]} - int32_t{topBlue[x]}) * w + 32768;
        out[x] = (static_cast<uint32_t>(red) & 0xFF0000) | (static_cast<uint32_t>(green) >> 8 & 0xFF00) |
                 static_cast<uint32_t>(blue) >> 16;
    }
}

[[maybe_unused]] void blendDown(const uint16_t* top, const uint16_t* bottom, size_t width, uint32_t weight,
                                uint32_t* out) {
    blendDownRange(top, bottom, width, weight, 0, out);
}

}  // namespace
}  // namespace brandolis::host::BRANDOLIS_SCALE_ROWS_NAMESPACE
