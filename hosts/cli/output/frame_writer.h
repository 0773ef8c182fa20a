// SPDX-License-Identifier: MIT
// Where rendered frames go: a GIF, a PNG or a YUV4MPEG2 stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace brandolis::host {

// Pixels are 0x00RRGGBB, row by row, pitch counted in pixels.
struct FrameView {
    const uint32_t* pixels;
    int32_t width;
    int32_t height;
    int32_t pitch;
};

class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    // One frame, in order; a HostFailure when it cannot be written.
    virtual void write(const FrameView& frame) = 0;
    // After the last frame; the stream is complete when this returns.
    virtual void finish() = 0;
};

// An animated GIF, looping, each frame with its own palette and a delay that
// keeps the animation on time at fps frames per second.
std::unique_ptr<FrameWriter> makeGifWriter(FILE* out, int32_t width, int32_t height, int32_t fps);
// A PNG of the one frame it is given.
std::unique_ptr<FrameWriter> makePngWriter(FILE* out);
// A YUV4MPEG2 stream, 4:2:0, BT.601 studio range, converted by hand or by
// libswscale (yuv420.h).
enum class YuvConversion;
std::unique_ptr<FrameWriter> makeY4mWriter(FILE* out, int32_t width, int32_t height, int32_t fps,
                                           YuvConversion conversion);

}  // namespace brandolis::host
