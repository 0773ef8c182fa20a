// SPDX-License-Identifier: MIT
// RGB pictures to planar 4:2:0 Y'CbCr, studio range: by hand (each
// chroma sample the mean of its 2 × 2 block, as yuv.h defines it), or through
// libswscale. The hand loop is the definition the faster one is held to.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hosts/cli/output/frame_writer.h"

struct SwsContext;

namespace brandolis::host {

enum class YuvConversion { Hand, Swscale };

// Writes the luma plane, then Cb, then Cr, of yuv420Bytes(width, height) in
// all, from frame.
void yuv420ByHand(const FrameView& frame, uint8_t* planes);

// The same planes through libswscale, chroma sited at the centre of each
// 2 × 2 block as the hand loop has it (or, for video, level with the left
// column, where H.264 and VP9 put it), in BT.601 or BT.709.
class Yuv420Scaler {
public:
    enum class Siting { Centre, Left };
    Yuv420Scaler(int32_t width, int32_t height, bool bt709 = false, Siting siting = Siting::Centre);
    ~Yuv420Scaler();
    Yuv420Scaler(const Yuv420Scaler&) = delete;
    Yuv420Scaler& operator=(const Yuv420Scaler&) = delete;
    void convert(const FrameView& frame, uint8_t* planes) const;
    // Into planes of their own strides, such as an AVFrame's.
    void convert(const FrameView& frame, uint8_t* const planes[3], const int strides[3]) const;

private:
    int32_t width_;
    int32_t height_;
    // An odd side is converted one pixel longer, the last column or row
    // repeated, so that the edge's chroma is the mean of the pixels it has.
    int32_t evenWidth_;
    int32_t evenHeight_;
    SwsContext* context_ = nullptr;
    mutable std::vector<uint32_t> padded_;
    mutable std::vector<uint8_t> paddedLuma_;
};

}  // namespace brandolis::host
