// SPDX-License-Identifier: MIT
// A still picture behind the fire: decoded once, scaled to cover the frame,
// and the fire laid over it by a screen blend, so black fire leaves the
// picture as it is and no pixel is darker than either.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brandolis::host {

// The picture at path (PNG, JPEG or any still libavcodec decodes) as
// 0x00RRGGBB, width × height: scaled by the smaller factor that covers the
// frame and cropped to its middle. A UsageError naming the file when it is no
// picture.
std::vector<uint32_t> loadBackground(const std::string& path, int32_t width, int32_t height);

// The cover a sound file carries (the attached picture of an MP3's, M4A's
// or FLAC's tags), scaled as loadBackground scales; none when it has none. A
// UsageError naming the file when its cover cannot be decoded.
std::optional<std::vector<uint32_t>> loadCover(const std::string& audio, int32_t width, int32_t height);

// Screens fire (pitch in pixels) over background, both width × height, into
// out (same pitch as fire; it may be fire itself).
void screenOver(const uint32_t* fire, int32_t width, int32_t height, int32_t pitch, const uint32_t* background,
                uint32_t* out);

// One channel of the screen blend: 255 - (255 - a)(255 - b) / 255, rounded.
constexpr uint32_t screenChannel(uint32_t a, uint32_t b) { return a + b - (a * b + 127) / 255; }

}  // namespace brandolis::host
