// SPDX-License-Identifier: MIT
// The page's picture conversion, in wasm because at large areas a JS loop over
// the pixels costs more than the frame itself.
#include <cstdint>

// Writes `count` pixels 0x00RRGGBB from `words` as opaque RGBA bytes (the order
// of a canvas ImageData) into `rgba`, 4 x count bytes.
extern "C" __attribute__((used, visibility("default"))) void brandolisToRgba(const uint32_t* words, uint8_t* rgba,
                                                                             int32_t count) {
    // Little-endian words: bytes B, G, R, 0 become R, G, B, 255.
    uint32_t* out = reinterpret_cast<uint32_t*>(rgba);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t w = words[i];
        out[i] = ((w >> 16) & 0xFFu) | (w & 0xFF00u) | ((w & 0xFFu) << 16) | 0xFF000000u;
    }
}
