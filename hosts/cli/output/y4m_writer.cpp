// SPDX-License-Identifier: MIT
// YUV4MPEG2 output: the stream format ffmpeg and mpv read from a pipe.
#include "hosts/cli/output/y4m_writer.h"

#include <string>
#include <vector>

#include "hosts/cli/output/yuv.h"
#include "hosts/cli/output/yuv420.h"
#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace {

// Turns each frame into 4:2:0 bytes in one reused buffer and writes them to a stream that it
// neither opens nor closes. The header goes out during construction, so it precedes every frame.
class Y4mWriter final : public FrameWriter {
public:
    Y4mWriter(FILE* out, int32_t width, int32_t height, int32_t fps, YuvConversion conversion)
        : out_(out), picture_(yuv420Bytes(width, height)) {
        // A null scaler_ is what later sends write() to the by-hand conversion.
        if (conversion == YuvConversion::Swscale) scaler_ = std::make_unique<Yuv420Scaler>(width, height);
        // For 1280×720 at 30 this gives "YUV4MPEG2 W1280 H720 F30:1 Ip A1:1 C420jpeg":
        // progressive, square pixels.
        const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
                                   std::to_string(fps) + ":1 Ip A1:1 C420jpeg\n";
        put(header.data(), header.size());
    }

    void write(const FrameView& frame) override {
        if (scaler_)
            scaler_->convert(frame, picture_.data());
        else
            yuv420ByHand(frame, picture_.data());
        // No length follows the marker, so a reader finds the next frame from the header's size
        // alone.
        put("FRAME\n", 6);
        put(picture_.data(), picture_.size());
    }

    void finish() override {
        // fwrite may only have buffered the last bytes, so their failure can first show here.
        if (std::fflush(out_) != 0) throw HostFailure("y4m: writing the stream failed");
    }

private:
    void put(const void* bytes, size_t size) {
        if (std::fwrite(bytes, 1, size, out_) != size) throw HostFailure("y4m: writing the stream failed");
    }

    FILE* out_;
    std::unique_ptr<Yuv420Scaler> scaler_;
    std::vector<uint8_t> picture_;
};

}  // namespace

std::unique_ptr<FrameWriter> makeY4mWriter(FILE* out, int32_t width, int32_t height, int32_t fps,
                                           YuvConversion conversion) {
    return std::make_unique<Y4mWriter>(out, width, height, fps, conversion);
}

}  // namespace brandolis::host
