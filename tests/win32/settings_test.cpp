// SPDX-License-Identifier: MIT
// loadSettings over the real GetPrivateProfileIntA and WritePrivateProfileStringA:
// what a load derives, and what it writes back into the file.
#include <optional>

#include "colour_settings_print.h"
#include "dll_host.h"
#include "settings/colour_settings.h"
#include "settings_load_cases.h"

namespace brandolis::win32test {
namespace {

// The section's entries as the platform lists them, in file order, "|" between.
std::string sectionEntries(const std::string& path) {
    char buffer[4096];
    // The platform returns the entries one after another, each ended by a zero byte. A missing
    // file or section gives length 0 and so an empty string.
    const DWORD length = GetPrivateProfileSectionA("Brandolis", buffer, sizeof buffer, path.c_str());
    std::string entries;
    // Steps over one entry and its zero byte: "Red(0-255)=0" has 12 characters, so the next entry
    // begins at 13.
    for (DWORD at = 0; at < length; at += DWORD(std::strlen(buffer + at)) + 1) {
        if (!entries.empty()) entries += "|";
        entries += buffer + at;
    }
    return entries;
}

void expectSettings(const ColourSettings& actual, const ColourSettings& expected) { EXPECT_EQ(actual, expected); }

TEST(Win32Settings, LoadDerivesAndWritesBack) {
    for (const testing::SettingsLoadCase& c : testing::settingsLoadCases()) {
        SCOPED_TRACE(c.name);
        // scratchPath deletes the previous case's file, so a case without `before` really starts
        // with none.
        const std::string path = scratchPath("load.ini");
        if (c.before) writeTextFile(path, *c.before);
        setColourSettingsForTesting(testing::beforeEveryLoad);

        EXPECT_EQ(loadSettings(path.c_str()), 1);
        expectSettings(colourSettings(), c.loaded);
        // No expected entries means that the file must stay as it was, byte for byte, so such a
        // case needs a `before`. Otherwise only the entries count, and the platform may lay out
        // the file as it likes.
        if (c.platformEntriesAfter == nullptr) {
            EXPECT_EQ(readTextFile(path), *c.before);
        } else {
            EXPECT_EQ(sectionEntries(path), c.platformEntriesAfter);
        }

        // The values written back are valid: a second load writes nothing more.
        const std::string before = readTextFile(path);
        EXPECT_EQ(loadSettings(path.c_str()), 1);
        expectSettings(colourSettings(), c.loaded);
        EXPECT_EQ(readTextFile(path), before);
    }
    // This program's other tests share these settings, because the module's code is linked in here
    // as well as being in the DLL.
    setColourSettingsForTesting({});
}

TEST(Win32Settings, EachLoadReplacesThePrevious) {
    struct Sequence {
        const char* first;
        const char* second;
        ColourSettings loaded;
    };
    const Sequence sequences[] = {
        {"[Brandolis]\r\nRed(0-255)=200\r\nGreen(0-255)=0\r\nBlue(0-255)=0\r\n",
         "",
         {.red = 0,
          .green = 0,
          .blue = 0,
          .seedColour = 0xc80000,
          .customColour = 0,
          .dominantChannel = 0,
          .channelPeak = 255}},
        {"[Brandolis]\r\nRed(0-255)=0\r\nGreen(0-255)=0\r\nBlue(0-255)=200\r\n",
         "[Brandolis]\r\nRed(0-255)=100\r\nGreen(0-255)=50\r\nBlue(0-255)=0\r\n",
         {.red = 100,
          .green = 50,
          .blue = 0,
          .seedColour = 0x643200,
          .customColour = 1,
          .dominantChannel = 0,
          .channelPeak = 100}},
    };
    for (const Sequence& s : sequences) {
        const std::string first = scratchPath("first.ini"), second = scratchPath("second.ini");
        writeTextFile(first, s.first);
        writeTextFile(second, s.second);
        loadSettings(first.c_str());
        loadSettings(second.c_str());
        expectSettings(colourSettings(), s.loaded);
    }
    setColourSettingsForTesting({});
}

// Through the DLL: a first load with no file leaves one with three valid keys.
using DllSettingsTest = DllTest;

// The DLL has its own copy of the settings, which this program cannot read through colourSettings,
// so the file is the evidence.
TEST_F(DllSettingsTest, FirstLoadCreatesTheFile) {
    const std::string path = scratchPath("created.ini");
    EXPECT_EQ(entries.loadSettings(path.c_str()), 1);
    EXPECT_EQ(sectionEntries(path), "Red(0-255)=0|Green(0-255)=0|Blue(0-255)=0");
    for (const char* key : {"Red(0-255)", "Green(0-255)", "Blue(0-255)"}) {
        // The default 999 tells a key that is missing from one stored as 0.
        EXPECT_EQ(GetPrivateProfileIntA("Brandolis", key, 999, path.c_str()), 0u) << key;
    }
}

}  // namespace
}  // namespace brandolis::win32test
