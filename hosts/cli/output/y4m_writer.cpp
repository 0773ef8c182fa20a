// YUV4MPEG2 output: the stream format ffmpeg and mpv read from a pipe.
#include <string>
#include <vector>

#include "hosts/cli/output/frame_writer.h"
#include "hosts/cli/output/yuv.h"
#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace {

class Y4mWriter final : public FrameWriter {
public:
    Y4mWriter(FILE* out, int32_t width, int32_t height, int32_t fps)
        : out_(out), width_(width), height_(height), picture_(yuv420Bytes(width, height)) {
        const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
                                   std::to_string(fps) + ":1 Ip A1:1 C420jpeg\n";
        put(header.data(), header.size());
    }

    void write(const FrameView& frame) override {
        const int32_t chromaWidth = (width_ + 1) / 2;
        const int32_t chromaHeight = (height_ + 1) / 2;
        uint8_t* luma = picture_.data();
        uint8_t* cb = luma + static_cast<size_t>(width_) * height_;
        uint8_t* cr = cb + static_cast<size_t>(chromaWidth) * chromaHeight;
        const auto pixel = [&](int32_t row, int32_t x) {
            return frame.pixels[static_cast<std::ptrdiff_t>(row) * frame.pitch + x];
        };
        for (int32_t row = 0; row < height_; ++row)
            for (int32_t x = 0; x < width_; ++x) luma[static_cast<size_t>(row) * width_ + x] = studioYuv(pixel(row, x)).y;
        // Chroma of each 2 × 2 block from the mean of its pixels (fewer at odd edges).
        for (int32_t row = 0; row < chromaHeight; ++row)
            for (int32_t x = 0; x < chromaWidth; ++x) {
                uint32_t sums[3] = {0, 0, 0};
                uint32_t count = 0;
                for (int32_t dy = 0; dy < 2 && 2 * row + dy < height_; ++dy)
                    for (int32_t dx = 0; dx < 2 && 2 * x + dx < width_; ++dx) {
                        const uint32_t p = pixel(2 * row + dy, 2 * x + dx);
                        sums[0] += (p >> 16) & 0xFF;
                        sums[1] += (p >> 8) & 0xFF;
                        sums[2] += p & 0xFF;
                        ++count;
                    }
                const uint32_t mean = ((sums[0] + count / 2) / count) << 16 | ((sums[1] + count / 2) / count) << 8 |
                                      ((sums[2] + count / 2) / count);
                const Yuv yuv = studioYuv(mean);
                cb[static_cast<size_t>(row) * chromaWidth + x] = yuv.u;
                cr[static_cast<size_t>(row) * chromaWidth + x] = yuv.v;
            }
        put("FRAME\n", 6);
        put(picture_.data(), picture_.size());
    }

    void finish() override {
        if (std::fflush(out_) != 0) throw HostFailure("y4m: writing the stream failed");
    }

private:
    void put(const void* bytes, size_t size) {
        if (std::fwrite(bytes, 1, size, out_) != size) throw HostFailure("y4m: writing the stream failed");
    }

    FILE* out_;
    int32_t width_;
    int32_t height_;
    std::vector<uint8_t> picture_;
};

}  // namespace

std::unique_ptr<FrameWriter> makeY4mWriter(FILE* out, int32_t width, int32_t height, int32_t fps) {
    return std::make_unique<Y4mWriter>(out, width, height, fps);
}

}  // namespace brandolis::host
