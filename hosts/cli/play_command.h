// SPDX-License-Identifier: MIT
// `brandolis play`: the fire live in a window, driven by the audio being heard
// or by a capture device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/cli/arguments.h"

namespace brandolis::host {

// The module draws its fire the whole height of an area of up to this many
// pixels, and at most 100 rows of a larger one.
inline constexpr int64_t kFullDepthPixels = 76800;

// play's scale without --scale: the smallest that brings the module's area to
// kFullDepthPixels or fewer (2 for 640x480, 6 for 1920x1080), so that the
// flames fill the window whatever its size.
int32_t automaticScale(AreaSize window);

int runPlay(const std::vector<std::string>& args);

}  // namespace brandolis::host
