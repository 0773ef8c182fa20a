// SPDX-License-Identifier: MIT
// Animated GIF files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "hosts/cli/output/frame_writer.h"

namespace brandolis::host {

// An animated GIF, looping, each frame with its own palette and a delay that
// keeps the animation on time at fps frames per second.
std::unique_ptr<FrameWriter> makeGifWriter(FILE* out, int32_t width, int32_t height, int32_t fps);

}  // namespace brandolis::host
