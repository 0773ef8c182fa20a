// SPDX-License-Identifier: MIT
// The module-wide ColourSettings and loadSettings.
#include "settings/colour_settings.h"

#include "settings/profile/profile.h"

namespace brandolis {

namespace {

ColourSettings settings{};

constexpr const char* sectionName = "Brandolis";
constexpr int32_t missingValue = 999;
constexpr uint32_t largestSetting = 255;

// Reads one setting; a value out of range (missing reads as 999) becomes 0,
// and "0" is written back so the next load finds a valid value.
uint32_t loadChannel(const char* key, const char* fileName) {
    const uint32_t value = profileReadInt(sectionName, key, missingValue, fileName);
    if (value <= largestSetting) return value;
    profileWriteString(sectionName, key, "0", fileName);
    return 0;
}

}  // namespace

ColourSettings deriveColourSettings(uint32_t red, uint32_t green, uint32_t blue, const ColourSettings& previous) {
    ColourSettings derived = previous;
    derived.red = red;
    derived.green = green;
    derived.blue = blue;

    // Strictly greater, so a tie goes to the earlier channel.
    const uint32_t channels[3] = {red, green, blue};
    uint32_t peak = 0;
    uint32_t dominant = 0;
    for (uint32_t channel = 0; channel < 3; ++channel) {
        if (channels[channel] > peak) {
            peak = channels[channel];
            dominant = channel;
        }
    }

    if (peak > 0) {
        derived.customColour = 1;
        derived.channelPeak = peak;
        derived.dominantChannel = dominant;
        derived.seedColour = (red & 0xFFu) << 16 | (green & 0xFFu) << 8 | (blue & 0xFFu);
    } else {
        // seedColour keeps its value: nothing reads it without a custom colour.
        derived.dominantChannel = 0;
        derived.customColour = 0;
        derived.channelPeak = 255;
    }
    return derived;
}

const ColourSettings& colourSettings() { return settings; }

int32_t loadSettings(const char* fileName) {
    // Each key is read, checked and corrected before the next is read.
    const uint32_t red = loadChannel("Red(0-255)", fileName);
    const uint32_t green = loadChannel("Green(0-255)", fileName);
    const uint32_t blue = loadChannel("Blue(0-255)", fileName);
    settings = deriveColourSettings(red, green, blue, settings);
    return 1;
}

void setColourSettingsForTesting(const ColourSettings& newSettings) { settings = newSettings; }

}  // namespace brandolis
