// SPDX-License-Identifier: MIT
// Single-frame PNG output through libpng.
#include "hosts/cli/output/png_writer.h"

#include <png.h>

#include <vector>

#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace {

// Packs one frame into RGB bytes and has libpng's simplified API encode it to a stream this class
// never closes. write() produces the whole PNG at once, so finish() has nothing left to write and
// only checks that a frame came.
class PngWriter final : public FrameWriter {
public:
    explicit PngWriter(FILE* out) : out_(out) {}

    void write(const FrameView& frame) override {
        if (written_) throw HostFailure("PNG: a PNG holds one frame");
        written_ = true;
        std::vector<uint8_t> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
        uint8_t* at = rgb.data();
        for (int32_t row = 0; row < frame.height; ++row)
            for (int32_t x = 0; x < frame.width; ++x) {
                // pitch counts pixels and may differ from width, so each row's start is computed
                // from it. A pixel 0x00112233 is stored as the bytes 11, 22, 33.
                const uint32_t p = frame.pixels[static_cast<std::ptrdiff_t>(row) * frame.pitch + x];
                *at++ = static_cast<uint8_t>(p >> 16);
                *at++ = static_cast<uint8_t>(p >> 8);
                *at++ = static_cast<uint8_t>(p);
            }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(frame.width);
        image.height = static_cast<png_uint_32>(frame.height);
        image.format = PNG_FORMAT_RGB;
        // A row stride of 0 tells libpng the rows are packed without padding, as rgb is.
        if (!png_image_write_to_stdio(&image, out_, 0, rgb.data(), 0, nullptr)) {
            const std::string why = image.message;
            png_image_free(&image);
            throw HostFailure("PNG: " + why);
        }
    }

    void finish() override {
        if (!written_) throw HostFailure("PNG: no frame was rendered");
    }

private:
    FILE* out_;
    bool written_ = false;
};

}  // namespace

std::unique_ptr<FrameWriter> makePngWriter(FILE* out) { return std::make_unique<PngWriter>(out); }

}  // namespace brandolis::host
