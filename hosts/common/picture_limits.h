// SPDX-License-Identifier: MIT
// The largest picture a host of ours agrees to draw, whoever asks: 8K UHD in
// pixels, no side above 8192.
#pragma once

#include <cstdint>

namespace brandolis::host {

inline constexpr int32_t kMaxSide = 8192;
inline constexpr int64_t kMaxPixels = int64_t{7680} * 4320;

}  // namespace brandolis::host
