// SPDX-License-Identifier: MIT
// The colour option as VLC's preferences and command line take it.
#pragma once

#include <optional>
#include <string_view>

#include "hosts/common/colour.h"

namespace brandolis::vlc {

// "" or "fire" for the module's own fire (0,0,0), "#RRGGBB" in hex, or
// "R,G,B" with each of 0 to 255. Nothing for any other text.
std::optional<host::Colour> parseColour(std::string_view text);

}  // namespace brandolis::vlc
