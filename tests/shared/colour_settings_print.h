// SPDX-License-Identifier: MIT
// ColourSettings in a test's failure message: every field by name.
#pragma once

#include <ostream>

#include "settings/colour_settings.h"

namespace brandolis {

inline void PrintTo(const ColourSettings& s, std::ostream* os) {
    *os << "{red " << s.red << ", green " << s.green << ", blue " << s.blue << ", seedColour 0x" << std::hex
        << s.seedColour << std::dec << ", customColour " << s.customColour << ", dominantChannel " << s.dominantChannel
        << ", channelPeak " << s.channelPeak << "}";
}

}  // namespace brandolis
