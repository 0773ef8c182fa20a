// SPDX-License-Identifier: MIT
// ColourSettings: the loaded colour settings and the values the fire step
// derives its colours and cooling from.
#pragma once

#include <cstdint>

namespace brandolis {

// All zero at load: default red and orange fire, dominant channel red, channel
// peak 0 (so nothing cools until the first load).
struct ColourSettings {
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    uint32_t seedColour;       // 0x00RRGGBB given to ignited cells while customColour is set
    uint32_t customColour;     // 1 when at least one setting is above 0
    uint32_t dominantChannel;  // 0 red, 1 green, 2 blue: the channel with the largest setting
    uint32_t channelPeak;      // the largest setting, or 255 when all three are 0

    bool operator==(const ColourSettings&) const = default;
};

// The ColourSettings a load gives from the three settings it read and
// validated (each 0-255) and the record before the load: the largest setting
// picks the dominant channel (a tie goes to the earlier of red, green, blue)
// and the channel peak; all three at 0 give the default fire and keep the
// previous seedColour, which nothing reads without a custom colour.
ColourSettings deriveColourSettings(uint32_t red, uint32_t green, uint32_t blue, const ColourSettings& previous);

// The module's one ColourSettings.
const ColourSettings& colourSettings();

// Reads the three settings from the profile file at fileName, writes "0" back
// under each key whose value is missing or out of range, and derives the rest.
// Returns 1 on every path.
int32_t loadSettings(const char* fileName);

// Sets every field directly, bypassing the file. For tests.
void setColourSettingsForTesting(const ColourSettings& settings);

}  // namespace brandolis
