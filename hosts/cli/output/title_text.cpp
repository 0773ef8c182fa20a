// SPDX-License-Identifier: MIT
// Finding the fonts, shaping the runs and drawing the title's mask.
#include "hosts/cli/output/title_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace {

// The code points of UTF-8 text; a byte that starts no valid sequence is
// U+FFFD, as a text editor would show it.
std::vector<uint32_t> codePoints(const std::string& text) {
    std::vector<uint32_t> points;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        uint32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + static_cast<size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            point = point << 6 | (next & 0x3F);
        }
        if (!valid) {
            points.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Line breaks and other controls have no place on one line.
        points.push_back(point < 0x20 || point == 0x7F ? 0x20 : point);
        i += static_cast<size_t>(length);
    }
    return points;
}

struct FontSetFreer {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct PatternFreer {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct LibraryFreer {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceFreer {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct FontFreer {
    void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct BufferFreer {
    void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};

// A sans font first and fontconfig's fallbacks after it, by how well they
// match: for each character the first of them that has it.
class Fonts {
public:
    Fonts() {
        if (FcInit() == FcFalse) throw UsageError("--title: fontconfig cannot start");
        std::unique_ptr<FcPattern, PatternFreer> pattern(
            FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:weight=bold")));
        FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        set_.reset(FcFontSort(nullptr, pattern.get(), FcTrue, nullptr, &result));
        if (!set_ || set_->nfont == 0)
            throw UsageError("--title: fontconfig finds no font (install fonts-dejavu-core)");
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) throw UsageError("--title: FreeType cannot start");
        library_.reset(library);
        faces_.resize(static_cast<size_t>(set_->nfont));
    }

    // fontconfig's configuration and caches go with the last of its sets:
    // nothing else in the program asks fontconfig for fonts.
    ~Fonts() {
        set_.reset();
        FcFini();
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    int count() const { return set_->nfont; }

    // Whether font i has the character, by fontconfig's record of it.
    bool has(int i, uint32_t point) const {
        FcCharSet* characters = nullptr;
        if (FcPatternGetCharSet(set_->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch) return false;
        return FcCharSetHasChar(characters, point) == FcTrue;
    }

    // Font i at pixels high, opened the first time it is asked for; null
    // when its file does not open.
    FT_Face face(int i, int pixels) {
        auto& face = faces_[static_cast<size_t>(i)];
        if (!face) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(set_->fonts[i], FC_FILE, 0, &file) != FcResultMatch) return nullptr;
            FcPatternGetInteger(set_->fonts[i], FC_INDEX, 0, &index);
            FT_Face opened = nullptr;
            if (FT_New_Face(library_.get(), reinterpret_cast<const char*>(file), index, &opened) != 0) return nullptr;
            face.reset(opened);
        }
        if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(pixels)) != 0) return nullptr;
        return face.get();
    }

private:
    std::unique_ptr<FcFontSet, FontSetFreer> set_;
    std::unique_ptr<FT_LibraryRec_, LibraryFreer> library_;
    std::vector<std::unique_ptr<FT_FaceRec_, FaceFreer>> faces_;
};

struct PlacedGlyph {
    FT_Face face;
    uint32_t glyph;
    int32_t x;  // the pen's position, 26.6 pixels, with the glyph's offset
    int32_t y;  // up from the baseline, 26.6 pixels
};

struct Line {
    std::vector<PlacedGlyph> glyphs;
    int32_t advance = 0;   // 26.6 pixels
    int32_t ascender = 0;  // whole pixels, of the fonts used
    int32_t descender = 0;
};

// The text shaped in runs of one font each, left to right in the order
// written. (A run of a right-to-left script comes out in its visual order.)
Line shape(Fonts& fonts, const std::vector<uint32_t>& points, int pixels) {
    Line line;
    size_t start = 0;
    while (start < points.size()) {
        int font = 0;
        while (font < fonts.count() && !fonts.has(font, points[start])) ++font;
        if (font == fonts.count()) font = 0;  // no font has it: the first shows its missing glyph
        size_t end = start + 1;
        // Spaces and marks stay in the run when its font has them.
        while (end < points.size() && fonts.has(font, points[end])) {
            int better = 0;
            while (better < font && !fonts.has(better, points[end])) ++better;
            if (better < font) break;
            ++end;
        }
        FT_Face face = fonts.face(font, pixels);
        if (face == nullptr) face = fonts.face(0, pixels);
        if (face == nullptr) throw UsageError("--title: the font fontconfig names does not open");
        std::unique_ptr<hb_font_t, FontFreer> shaper(hb_ft_font_create_referenced(face));
        std::unique_ptr<hb_buffer_t, BufferFreer> buffer(hb_buffer_create());
        hb_buffer_add_codepoints(buffer.get(), points.data(), static_cast<int>(points.size()),
                                 static_cast<unsigned>(start), static_cast<int>(end - start));
        hb_buffer_guess_segment_properties(buffer.get());
        hb_shape(shaper.get(), buffer.get(), nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
        for (unsigned g = 0; g < count; ++g) {
            line.glyphs.push_back(
                {face, infos[g].codepoint, line.advance + positions[g].x_offset, positions[g].y_offset});
            line.advance += positions[g].x_advance;
        }
        line.ascender = std::max(line.ascender, static_cast<int32_t>(face->size->metrics.ascender >> 6));
        line.descender = std::max(line.descender, static_cast<int32_t>(-(face->size->metrics.descender >> 6)));
        start = end;
    }
    return line;
}

}  // namespace

TitleText::TitleText(const std::string& text, int32_t width, int32_t height) {
    const std::vector<uint32_t> points = codePoints(text);
    Fonts fonts;
    // A sixteenth of the shorter side: about 67 pixels at 1920x1080 and
    // 1080x1920 alike, 15 at 320x240.
    int pixels = std::max(8, std::min(width, height) / 16);
    Line line = shape(fonts, points, pixels);
    const int32_t room = width * 9 / 10;
    if (line.advance / 64 > room && line.advance > 0) {
        pixels = std::max(6, static_cast<int>(pixels * static_cast<double>(room) * 64 / line.advance));
        line = shape(fonts, points, pixels);
    }
    const int32_t shadowOffset = std::max(1, pixels / 24);
    const int32_t lineWidth = std::min(width, (line.advance + 63) / 64 + 2 * shadowOffset + 2);
    const int32_t lineHeight = std::min(height, line.ascender + line.descender + 2 * shadowOffset + 2);
    // Centred, a twentieth of the height from the top: over the part of the
    // picture where the flames reach last.
    box_ = {std::max(0, (width - lineWidth) / 2), std::min(std::max(0, height / 20), height - lineHeight), lineWidth,
            lineHeight};
    text_.assign(static_cast<size_t>(lineWidth) * lineHeight, 0);
    const int32_t baseline = 1 + line.ascender;
    for (const PlacedGlyph& placed : line.glyphs) {
        if (FT_Load_Glyph(placed.face, placed.glyph, FT_LOAD_DEFAULT) != 0) continue;
        if (FT_Render_Glyph(placed.face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
        const FT_GlyphSlot slot = placed.face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
        const int32_t left = 1 + (placed.x + 32) / 64 + slot->bitmap_left;
        const int32_t top = baseline - (placed.y + 32) / 64 - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int32_t y = top + static_cast<int32_t>(row);
            if (y < 0 || y >= lineHeight) continue;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int32_t x = left + static_cast<int32_t>(column);
                if (x < 0 || x >= lineWidth) continue;
                uint8_t& cell = text_[static_cast<size_t>(y) * lineWidth + x];
                cell = std::max(cell, bitmap.buffer[static_cast<ptrdiff_t>(row) * bitmap.pitch + column]);
            }
        }
    }
    if (std::all_of(text_.begin(), text_.end(), [](uint8_t c) { return c == 0; }))
        throw UsageError("--title: the text shows nothing");
    // The shadow: the text moved down and right, its edges spread by a pixel.
    shadow_.assign(text_.size(), 0);
    for (int32_t y = 0; y < lineHeight; ++y)
        for (int32_t x = 0; x < lineWidth; ++x) {
            int most = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t sy = y - shadowOffset + dy;
                    const int32_t sx = x - shadowOffset + dx;
                    if (sy < 0 || sy >= lineHeight || sx < 0 || sx >= lineWidth) continue;
                    const int weight = dx == 0 && dy == 0 ? 255 : 128;
                    most = std::max(most, text_[static_cast<size_t>(sy) * lineWidth + sx] * weight / 255);
                }
            shadow_[static_cast<size_t>(y) * lineWidth + x] = static_cast<uint8_t>(most);
        }
}

void TitleText::drawOver(uint32_t* pixels, int32_t pitch) const {
    for (int32_t y = 0; y < box_.height; ++y) {
        uint32_t* row = pixels + static_cast<ptrdiff_t>(box_.top + y) * pitch + box_.left;
        const uint8_t* text = text_.data() + static_cast<size_t>(y) * box_.width;
        const uint8_t* shadow = shadow_.data() + static_cast<size_t>(y) * box_.width;
        for (int32_t x = 0; x < box_.width; ++x) {
            if (text[x] == 0 && shadow[x] == 0) continue;
            // Black at 60 % of the shadow's cover, then white at the text's.
            const uint32_t dark = 255 - shadow[x] * 153 / 255;
            uint32_t blended = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t channel = ((row[x] >> shift) & 0xFF) * dark / 255;
                blended |= (channel + (255 - channel) * text[x] / 255) << shift;
            }
            row[x] = blended;
        }
    }
}

}  // namespace brandolis::host
