// SPDX-License-Identifier: MIT
// The page's background behind a saved video's fire: a screen blend, as
// render --background lays the fire over a picture.
#include <cstdint>

namespace {

// 255 - (255 - a)(255 - b) / 255, rounded as render rounds it.
constexpr uint32_t screenChannel(uint32_t a, uint32_t b) { return a + b - (a * b + 127) / 255; }

}  // namespace

// Writes count pixels 0x00RRGGBB into out: fire screened over background.
extern "C" __attribute__((used, visibility("default"))) void brandolisScreenOver(const uint32_t* fire,
                                                                                 const uint32_t* background,
                                                                                 uint32_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t blended = 0;
        for (int shift = 0; shift <= 16; shift += 8)
            blended |= screenChannel((fire[i] >> shift) & 0xFF, (background[i] >> shift) & 0xFF) << shift;
        out[i] = blended;
    }
}
