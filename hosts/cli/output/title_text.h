// SPDX-License-Identifier: MIT
// A line of title text over the picture: a sans font found by fontconfig
// (with its fallbacks for characters it lacks), shaped by HarfBuzz, drawn by
// FreeType once into a coverage mask, then laid over every frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brandolis::host {

struct TitleBox {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

class TitleText {
public:
    // Lays text (UTF-8) out for a picture of width × height: centred near the
    // top, away from the flames, its size a share of the picture's shorter
    // side (smaller again where a long line would not fit). A UsageError
    // when no font is found or the text shapes to nothing visible.
    TitleText(const std::string& text, int32_t width, int32_t height);

    // Lays the text over the picture (pitch in pixels): white, with a soft
    // dark shadow that keeps it readable over bright fire. Only pixels of
    // box() change.
    void drawOver(uint32_t* pixels, int32_t pitch) const;

    // The part of the picture the text and its shadow may touch.
    TitleBox box() const { return box_; }

private:
    TitleBox box_{};
    std::vector<uint8_t> text_;    // coverage, box_.width × box_.height
    std::vector<uint8_t> shadow_;  // the same, offset and softened
};

}  // namespace brandolis::host
