// SPDX-License-Identifier: MIT
// The element's picture downstream: negotiating its size and rate, and the
// buffers the frames go out in.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brandolis::gst {

// The picture when downstream leaves it free.
inline constexpr int32_t kDefaultWidth = 320;
inline constexpr int32_t kDefaultHeight = 240;
inline constexpr int32_t kDefaultFps = 25;

// The source pad's caps: the module's 0x00RRGGBB word in native byte order.
GstStaticCaps* videoTemplateCaps();

struct VideoOutput {
    GstVideoInfo info{};
    GstBufferPool* pool = nullptr;
    bool negotiated = false;
    // The scaled picture, where the buffer's rows are not whole pixels apart.
    std::vector<uint32_t> scaled;
};

// Picks the caps (downstream's choice, else 320×240 at 25/1), sets them on
// src and settles on a buffer pool: downstream's when it offers one, with
// video meta when downstream reads it, so its strides may be padded. Returns
// why it failed, or empty.
std::string negotiateVideo(GstPad* src, VideoOutput& output);

// A buffer from the pool holding the picture (areaWidth × areaHeight pixels,
// rows areaWidth apart): copied row by row into the buffer's own stride when
// it has the negotiated size, otherwise scaled smoothly up to it.
GstFlowReturn pictureBuffer(VideoOutput& output, const uint32_t* picture, int32_t areaWidth, int32_t areaHeight,
                            GstBuffer** buffer);

// Lets go of the pool; the next frame negotiates again.
void releaseVideo(VideoOutput& output);

}  // namespace brandolis::gst
