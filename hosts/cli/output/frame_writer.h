// SPDX-License-Identifier: MIT
// Where rendered frames go: the interface every output writer has.
#pragma once

#include <cstdint>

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

}  // namespace brandolis::host
