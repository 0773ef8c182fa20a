// SPDX-License-Identifier: MIT
// The two 4:2:0 conversions.
#include "hosts/cli/output/yuv420.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstddef>

#include "hosts/cli/output/yuv.h"
#include "hosts/common/host_error.h"

namespace brandolis::host {

// Turns 32-bit RGB frames into 4:2:0 planes along two routes: a plain loop over pixels, and a
// class that sets up a libswscale context once and reuses it for each frame. Both write luma, then
// Cb, then Cr, with chroma sides rounded up. The class's packed overload only works out plane
// addresses and strides, then hands over to the strided one. That one feeds even-sized frames
// straight to the scaler and sends odd-sized ones through member buffers.
void yuv420ByHand(const FrameView& frame, uint8_t* planes) {
    const int32_t width = frame.width;
    const int32_t height = frame.height;
    const int32_t chromaWidth = (width + 1) / 2;
    const int32_t chromaHeight = (height + 1) / 2;
    uint8_t* luma = planes;
    // The planes lie back to back without padding: for 5 × 3, luma takes 15 bytes, Cb starts at
    // 15, Cr at 21, and the end is 27.
    uint8_t* cb = luma + static_cast<size_t>(width) * height;
    uint8_t* cr = cb + static_cast<size_t>(chromaWidth) * chromaHeight;
    const auto pixel = [&](int32_t row, int32_t x) {
        return frame.pixels[static_cast<std::ptrdiff_t>(row) * frame.pitch + x];
    };
    for (int32_t row = 0; row < height; ++row)
        for (int32_t x = 0; x < width; ++x) luma[static_cast<size_t>(row) * width + x] = studioYuv(pixel(row, x)).y;
    // Chroma of each 2 × 2 block from the mean of its pixels (fewer at odd edges).
    for (int32_t row = 0; row < chromaHeight; ++row)
        for (int32_t x = 0; x < chromaWidth; ++x) {
            uint32_t sums[3] = {0, 0, 0};
            uint32_t count = 0;
            // The bounds drop pixels beyond an odd edge, yet the block's first pixel is always
            // inside, so count is at least 1 and the division below holds. In a 5 × 3 frame the
            // last block has one pixel.
            for (int32_t dy = 0; dy < 2 && 2 * row + dy < height; ++dy)
                for (int32_t dx = 0; dx < 2 && 2 * x + dx < width; ++dx) {
                    const uint32_t p = pixel(2 * row + dy, 2 * x + dx);
                    sums[0] += (p >> 16) & 0xFF;
                    sums[1] += (p >> 8) & 0xFF;
                    sums[2] += p & 0xFF;
                    ++count;
                }
            // Adding half the count rounds to nearest: reds 10, 11, 11, 11 sum to 43, and (43 + 2)
            // / 4 gives 11, not 10. A mean stays within 255, so no channel spills into its
            // neighbour.
            const uint32_t mean = ((sums[0] + count / 2) / count) << 16 | ((sums[1] + count / 2) / count) << 8 |
                                  ((sums[2] + count / 2) / count);
            const Yuv yuv = studioYuv(mean);
            cb[static_cast<size_t>(row) * chromaWidth + x] = yuv.u;
            cr[static_cast<size_t>(row) * chromaWidth + x] = yuv.v;
        }
}

Yuv420Scaler::Yuv420Scaler(int32_t width, int32_t height, bool bt709, Siting siting)
    : width_(width), height_(height), evenWidth_(width + width % 2), evenHeight_(height + height % 2) {
    context_ = sws_alloc_context();
    if (context_ == nullptr) throw HostFailure("y4m: out of memory");
    av_opt_set_int(context_, "srcw", evenWidth_, 0);
    av_opt_set_int(context_, "srch", evenHeight_, 0);
    // A 0x00RRGGBB word lies in little-endian memory as B, G, R, 0.
    av_opt_set_int(context_, "src_format", AV_PIX_FMT_BGR0, 0);
    av_opt_set_int(context_, "dstw", evenWidth_, 0);
    av_opt_set_int(context_, "dsth", evenHeight_, 0);
    av_opt_set_int(context_, "dst_format", AV_PIX_FMT_YUV420P, 0);
    // Chroma as the mean over the area it covers, from chroma computed at every
    // pixel: measured closer to the picture than the hand loop, and faster;
    // exact rounding costs half the speed and gains nothing measurable.
    av_opt_set_int(context_, "sws_flags", SWS_AREA | SWS_FULL_CHR_H_INP, 0);
    // Chroma sites in 1/256 of a luma sample; a C420jpeg stream declares the centre.
    av_opt_set_int(context_, "dst_h_chr_pos", siting == Siting::Centre ? 128 : 0, 0);
    // Vertically both sitings put chroma midway between the two rows; they differ only
    // horizontally.
    av_opt_set_int(context_, "dst_v_chr_pos", 128, 0);
    if (sws_init_context(context_, nullptr, nullptr) < 0) {
        // The destructor does not run when a constructor throws, so the context is freed here.
        sws_freeContext(context_);
        throw HostFailure("y4m: no conversion to 4:2:0");
    }
    // The 1 marks the RGB source as full range and the first 0 the output as studio range.
    // Brightness stays at 0, and 1 << 16 is 1.0 for contrast and saturation.
    sws_setColorspaceDetails(context_, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601), 0, 0, 1 << 16, 1 << 16);
}

Yuv420Scaler::~Yuv420Scaler() { sws_freeContext(context_); }

void Yuv420Scaler::convert(const FrameView& frame, uint8_t* planes) const {
    const int32_t chromaWidth = (width_ + 1) / 2;
    const int32_t chromaHeight = (height_ + 1) / 2;
    uint8_t* const to[3] = {
        planes, planes + static_cast<size_t>(width_) * height_,
        planes + static_cast<size_t>(width_) * height_ + static_cast<size_t>(chromaWidth) * chromaHeight};
    const int toStride[3] = {width_, chromaWidth, chromaWidth};
    convert(frame, to, toStride);
}

// The frame must have the size given to the constructor, as its own width and height are not
// consulted. Though const, this writes to shared buffers, so one object serves one call at a time.
void Yuv420Scaler::convert(const FrameView& frame, uint8_t* const planes[3], const int strides[3]) const {
    if (evenWidth_ == width_ && evenHeight_ == height_) {
        const uint8_t* from[1] = {reinterpret_cast<const uint8_t*>(frame.pixels)};
        // The pitch counts pixels, while libswscale wants bytes.
        const int fromStride[1] = {frame.pitch * 4};
        sws_scale(context_, from, fromStride, 0, height_, planes, strides);
        return;
    }
    padded_.resize(static_cast<size_t>(evenWidth_) * evenHeight_);
    for (int32_t row = 0; row < evenHeight_; ++row) {
        // With height 3, padded row 3 reads row 2 again.
        const uint32_t* source = frame.pixels + static_cast<std::ptrdiff_t>(std::min(row, height_ - 1)) * frame.pitch;
        uint32_t* target = padded_.data() + static_cast<size_t>(row) * evenWidth_;
        std::copy(source, source + width_, target);
        if (evenWidth_ != width_) target[width_] = source[width_ - 1];
    }
    // The chroma planes are the same size either way; only luma has a spare column.
    paddedLuma_.resize(static_cast<size_t>(evenWidth_) * evenHeight_);
    // Luma goes to a buffer because the scaler writes evenWidth_ samples a row, which may overrun
    // the caller's stride.
    uint8_t* const to[3] = {paddedLuma_.data(), planes[1], planes[2]};
    const int toStride[3] = {evenWidth_, strides[1], strides[2]};
    const uint8_t* from[1] = {reinterpret_cast<const uint8_t*>(padded_.data())};
    const int fromStride[1] = {evenWidth_ * 4};
    sws_scale(context_, from, fromStride, 0, evenHeight_, to, toStride);
    // Only the real picture is kept: of a 6 × 4 buffer for a 5 × 3 frame, 15 samples are copied.
    for (int32_t row = 0; row < height_; ++row)
        std::copy_n(paddedLuma_.data() + static_cast<size_t>(row) * evenWidth_, width_,
                    planes[0] + static_cast<std::ptrdiff_t>(row) * strides[0]);
}

}  // namespace brandolis::host
