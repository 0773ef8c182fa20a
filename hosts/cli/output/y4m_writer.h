// SPDX-License-Identifier: MIT
// YUV4MPEG2 streams, for ffmpeg and mpv.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "hosts/cli/output/frame_writer.h"
#include "hosts/cli/output/yuv420.h"

namespace brandolis::host {

// A YUV4MPEG2 stream, 4:2:0, BT.601 studio range, converted by hand or by
// libswscale (yuv420.h).
std::unique_ptr<FrameWriter> makeY4mWriter(FILE* out, int32_t width, int32_t height, int32_t fps,
                                           YuvConversion conversion);

}  // namespace brandolis::host
