// SPDX-License-Identifier: MIT
// The settings-load cases both test hosts run: a file before a load, the
// ColourSettings the load gives, and the file after it as each platform's
// profile layer leaves it. Plain C++ without a test framework.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/colour_settings.h"

namespace brandolis::testing {

// The seedColour of the record before each load: a load without a custom
// colour must keep it.
inline constexpr uint32_t loadEarlierSeed = 0xABCDEF;

// Differs from allZeroLoaded in channelPeak alone, 0 here against 255 there. A load that finds
// only zeros must therefore still set the peak, and a load that leaves the record untouched cannot
// pass for one that ran. The seed equals no seedColour that a case with a custom colour expects.
inline constexpr ColourSettings beforeEveryLoad{.red = 0,
                                                .green = 0,
                                                .blue = 0,
                                                .seedColour = loadEarlierSeed,
                                                .customColour = 0,
                                                .dominantChannel = 0,
                                                .channelPeak = 0};

// What a load gives when every setting reads as 0.
inline constexpr ColourSettings allZeroLoaded{.red = 0,
                                              .green = 0,
                                              .blue = 0,
                                              .seedColour = loadEarlierSeed,
                                              .customColour = 0,
                                              .dominantChannel = 0,
                                              .channelPeak = 255};

// Builds the whole section from three value texts. They are strings rather than numbers because
// cases need texts such as "-5", "0x20" or a quoted "16" that must reach the file exactly as
// spelled. The same helper makes both the file before a load and the rewritten file expected after
// it, so the two differ only in the values.
inline std::string settingsText(const std::string& red, const std::string& green, const std::string& blue) {
    // The entries stand in the order red, green, blue, and each ends in a newline, the last one
    // too. The text can so be appended to another section, as the "no section" case does, provided
    // that what comes before it also ends in a newline.
    return "[Brandolis]\nRed(0-255)=" + red + "\nGreen(0-255)=" + green + "\nBlue(0-255)=" + blue + "\n";
}

// One row of the table, filled by position, so the order of the fields matters. The two
// expectations about the file are independent of each other: the "beyond 32 bits" case expects a
// rewritten text in one and an untouched file in the other. An absent value there is itself an
// expectation, not a check left out.
struct SettingsLoadCase {
    const char* name;
    // An empty string is not the same as none: it stands for a file that exists with nothing in
    // it. Both are in the table, and both expect zeros to be loaded and a full section to be
    // written.
    std::optional<std::string> before;  // none: there is no file
    // The complete record, derived fields included. Where a channel is above 0, seedColour packs
    // the three as red, green, blue from the high byte down, so 10, 0, 30 gives 0x0A001E;
    // dominantChannel is 0, 1 or 2 for the largest, the earlier one on a tie; channelPeak is its
    // value, here 30. With all three at 0, customColour is 0 and the earlier seed stays.
    ColourSettings loaded;
    // The whole file our own writer leaves; none: the file stays as it was.
    std::optional<std::string> posixAfter;
    // The section's entries as the Windows API lists them after the load,
    // "|" between them; nullptr: the file stays as it was.
    const char* platformEntriesAfter;
};

// Builds a new vector on each call. A missing key or a value outside 0 to 255 loads as 0, and our
// own writer then puts that 0 into the file; three present and valid values leave the file alone.
// The edge is exact: with 255, 256, 10 the red stays 255 while the green becomes 0.
inline std::vector<SettingsLoadCase> settingsLoadCases() {
    // Shared by the first three cases, which all start without a section of ours. It points to a
    // string literal, so the pointers copied into the returned cases stay valid after this
    // function ends.
    const char* zeros = "Red(0-255)=0|Green(0-255)=0|Blue(0-255)=0";
    // Missing keys are added after the entries already there, in the order red, green, blue, which
    // is why a file with only green ends up as green, red, blue. Valid values keep their spelling:
    // the quoted and hex texts load as 16, 32 and 48, yet the file must not be rewritten in plain
    // decimal.
    return {
        {"no file", std::nullopt, allZeroLoaded, settingsText("0", "0", "0"), zeros},
        {"empty file", "", allZeroLoaded, settingsText("0", "0", "0"), zeros},
        {"no section", "[Other]\nRed(0-255)=9\n", allZeroLoaded,
         "[Other]\nRed(0-255)=9\n" + settingsText("0", "0", "0"), zeros},
        {"some keys missing",
         "[Brandolis]\nGreen(0-255)=50\n",
         {.red = 0,
          .green = 50,
          .blue = 0,
          .seedColour = 0x003200,
          .customColour = 1,
          .dominantChannel = 1,
          .channelPeak = 50},
         "[Brandolis]\nGreen(0-255)=50\nRed(0-255)=0\nBlue(0-255)=0\n",
         "Green(0-255)=50|Red(0-255)=0|Blue(0-255)=0"},
        {"one key missing",
         "[Brandolis]\nRed(0-255)=10\nBlue(0-255)=30\n",
         {.red = 10,
          .green = 0,
          .blue = 30,
          .seedColour = 0x0A001E,
          .customColour = 1,
          .dominantChannel = 2,
          .channelPeak = 30},
         "[Brandolis]\nRed(0-255)=10\nBlue(0-255)=30\nGreen(0-255)=0\n",
         "Red(0-255)=10|Blue(0-255)=30|Green(0-255)=0"},
        {"all zero", settingsText("0", "0", "0"), allZeroLoaded, std::nullopt, nullptr},
        {"default orange",
         settingsText("255", "96", "0"),
         {.red = 255,
          .green = 96,
          .blue = 0,
          .seedColour = 0xFF6000,
          .customColour = 1,
          .dominantChannel = 0,
          .channelPeak = 255},
         std::nullopt,
         nullptr},
        {"green and blue",
         settingsText("0", "80", "80"),
         {.red = 0,
          .green = 80,
          .blue = 80,
          .seedColour = 0x005050,
          .customColour = 1,
          .dominantChannel = 1,
          .channelPeak = 80},
         std::nullopt,
         nullptr},
        {"255 stays, 256 goes",
         settingsText("255", "256", "10"),
         {.red = 255,
          .green = 0,
          .blue = 10,
          .seedColour = 0xFF000A,
          .customColour = 1,
          .dominantChannel = 0,
          .channelPeak = 255},
         settingsText("255", "0", "10"),
         "Red(0-255)=255|Green(0-255)=0|Blue(0-255)=10"},
        {"999 like a missing key",
         settingsText("1", "2", "999"),
         {.red = 1,
          .green = 2,
          .blue = 0,
          .seedColour = 0x010200,
          .customColour = 1,
          .dominantChannel = 1,
          .channelPeak = 2},
         settingsText("1", "2", "0"),
         "Red(0-255)=1|Green(0-255)=2|Blue(0-255)=0"},
        {"256 and 999 rejected",
         settingsText("256", "7", "999"),
         {.red = 0,
          .green = 7,
          .blue = 0,
          .seedColour = 0x000700,
          .customColour = 1,
          .dominantChannel = 1,
          .channelPeak = 7},
         settingsText("0", "7", "0"),
         "Red(0-255)=0|Green(0-255)=7|Blue(0-255)=0"},
        {"negative",
         settingsText("-5", "3", "4"),
         {.red = 0,
          .green = 3,
          .blue = 4,
          .seedColour = 0x000304,
          .customColour = 1,
          .dominantChannel = 2,
          .channelPeak = 4},
         settingsText("0", "3", "4"),
         "Red(0-255)=0|Green(0-255)=3|Blue(0-255)=4"},
        {"minus one",
         settingsText("-1", "0", "9"),
         {.red = 0,
          .green = 0,
          .blue = 9,
          .seedColour = 0x000009,
          .customColour = 1,
          .dominantChannel = 2,
          .channelPeak = 9},
         settingsText("0", "0", "9"),
         "Red(0-255)=0|Green(0-255)=0|Blue(0-255)=9"},
        // The platform wraps the number to 0, a valid setting; ours finds it
        // out of range and writes 0 back.
        {"beyond 32 bits", settingsText("4294967296", "0", "0"), allZeroLoaded, settingsText("0", "0", "0"), nullptr},
        {"tie red and green",
         settingsText("100", "100", "50"),
         {.red = 100,
          .green = 100,
          .blue = 50,
          .seedColour = 0x646432,
          .customColour = 1,
          .dominantChannel = 0,
          .channelPeak = 100},
         std::nullopt,
         nullptr},
        {"tie green and blue",
         settingsText("0", "100", "100"),
         {.red = 0,
          .green = 100,
          .blue = 100,
          .seedColour = 0x006464,
          .customColour = 1,
          .dominantChannel = 1,
          .channelPeak = 100},
         std::nullopt,
         nullptr},
        {"blue only",
         settingsText("0", "0", "7"),
         {.red = 0,
          .green = 0,
          .blue = 7,
          .seedColour = 0x000007,
          .customColour = 1,
          .dominantChannel = 2,
          .channelPeak = 7},
         std::nullopt,
         nullptr},
        {"blue 1: nothing cools",
         settingsText("0", "0", "1"),
         {.red = 0,
          .green = 0,
          .blue = 1,
          .seedColour = 0x000001,
          .customColour = 1,
          .dominantChannel = 2,
          .channelPeak = 1},
         std::nullopt,
         nullptr},
        {"quoted and hex",
         settingsText("\"16\"", "0x20", "'0o60'"),
         {.red = 16,
          .green = 32,
          .blue = 48,
          .seedColour = 0x102030,
          .customColour = 1,
          .dominantChannel = 2,
          .channelPeak = 48},
         std::nullopt,
         nullptr},
    };
}

}  // namespace brandolis::testing
