// SPDX-License-Identifier: MIT
// ColourSettings for tests, by the three settings they come from.
#pragma once

#include <cstdint>

#include "settings/colour_settings.h"

namespace brandolis::testing {

// What a load of these three valid settings gives after the module's first
// load state (seedColour 0 kept when all three are 0).
inline ColourSettings coloursFor(uint32_t red, uint32_t green, uint32_t blue) {
    return deriveColourSettings(red, green, blue, ColourSettings{});
}

}  // namespace brandolis::testing
