// SPDX-License-Identifier: MIT
// A row's slots as the vector kernels keep them: plain values, so that they
// stay in registers (stores through them cannot be taken to change them), with
// the slots given by their red planes. Every slot has its green and blue
// planes the same distances further on, so one offset for each channel
// reaches all five slots, and a loop needs three offsets rather than fifteen
// pointers.
//
// The functions here have internal linkage: each kernel file gets a copy of
// its own, compiled with its own instructions, and no copy is shared with the
// rest of the module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fire/propagation/rows.h"

namespace brandolis {

struct RowBytes {
    uint32_t* host;
    const char* own;
    const char* source;
    const char* below;
    const char* previous;
    char* out;
    ptrdiff_t green;  // bytes from a slot's red plane to its green one
    ptrdiff_t blue;   // and to its blue one
};

[[gnu::always_inline]] static inline RowBytes rowBytesOf(const RowSpan& span) {
    auto bytes = [](const uint16_t* p) { return reinterpret_cast<const char*>(p); };
    return {span.host,
            bytes(span.own),
            bytes(span.source),
            bytes(span.below),
            bytes(span.previous),
            reinterpret_cast<char*>(span.out),
            span.green * ptrdiff_t(sizeof(uint16_t)),
            span.blue * ptrdiff_t(sizeof(uint16_t))};
}

// Where column x of a channel's plane lies from its slot's red plane.
[[gnu::always_inline]] static inline ptrdiff_t columnOffset(int32_t x, ptrdiff_t channel) {
    return ptrdiff_t(x) * ptrdiff_t(sizeof(uint16_t)) + channel;
}

// The channels that are not 0 in `orOfCells`, the bitwise or of some cells.
[[gnu::always_inline]] static inline ChannelSet channelsIn(uint32_t orOfCells) {
    return ((orOfCells & 0xFF0000u) != 0 ? redChannel : 0) | ((orOfCells & 0x00FF00u) != 0 ? greenChannel : 0) |
           ((orOfCells & 0x0000FFu) != 0 ? blueChannel : 0);
}

static constexpr bool has(ChannelSet set, ChannelSet channel) { return (set & channel) != 0; }

}  // namespace brandolis
