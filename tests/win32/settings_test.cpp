// loadSettings over the real GetPrivateProfileIntA and WritePrivateProfileStringA:
// what a load derives, and what it writes back into the file.
#include <optional>

#include "dll_host.h"
#include "settings/colour_settings.h"

namespace brandolis::win32test {
namespace {

constexpr uint32_t earlierSeed = 0x123456;  // what a load without a custom colour must keep

// The section's entries as the platform lists them, in file order, "|" between.
std::string sectionEntries(const std::string& path) {
    char buffer[4096];
    const DWORD length = GetPrivateProfileSectionA("Brandolis", buffer, sizeof buffer, path.c_str());
    std::string entries;
    for (DWORD at = 0; at < length; at += DWORD(std::strlen(buffer + at)) + 1) {
        if (!entries.empty()) entries += "|";
        entries += buffer + at;
    }
    return entries;
}

struct LoadCase {
    const char* name;
    std::optional<std::string> file;  // nullopt: there is no file
    ColourSettings loaded;
    const char* entriesAfter;  // nullptr: the file's bytes stay as they were
};

const ColourSettings zerosLoaded{0, 0, 0, earlierSeed, 0, 0, 255};

const LoadCase loadCases[] = {
    {"no file", std::nullopt, zerosLoaded, "Red(0-255)=0|Green(0-255)=0|Blue(0-255)=0"},
    {"empty file", "", zerosLoaded, "Red(0-255)=0|Green(0-255)=0|Blue(0-255)=0"},
    {"other section only", "[Other]\r\nRed(0-255)=5\r\n", zerosLoaded,
     "Red(0-255)=0|Green(0-255)=0|Blue(0-255)=0"},
    {"all zero", "[Brandolis]\r\nRed(0-255)=0\r\nGreen(0-255)=0\r\nBlue(0-255)=0\r\n", zerosLoaded, nullptr},
    {"default orange", "[Brandolis]\r\nRed(0-255)=255\r\nGreen(0-255)=96\r\nBlue(0-255)=0\r\n",
     {255, 96, 0, 0xff6000, 1, 0, 255}, nullptr},
    {"256 and 999 rejected", "[Brandolis]\r\nRed(0-255)=256\r\nGreen(0-255)=7\r\nBlue(0-255)=999\r\n",
     {0, 7, 0, 0x000700, 1, 1, 7}, "Red(0-255)=0|Green(0-255)=7|Blue(0-255)=0"},
    {"negative rejected", "[Brandolis]\r\nRed(0-255)=-1\r\nGreen(0-255)=0\r\nBlue(0-255)=9\r\n",
     {0, 0, 9, 0x000009, 1, 2, 9}, "Red(0-255)=0|Green(0-255)=0|Blue(0-255)=9"},
    {"one key missing", "[Brandolis]\r\nRed(0-255)=10\r\nBlue(0-255)=30\r\n",
     {10, 0, 30, 0x0a001e, 1, 2, 30}, "Red(0-255)=10|Blue(0-255)=30|Green(0-255)=0"},
    {"tie goes to red", "[Brandolis]\r\nRed(0-255)=100\r\nGreen(0-255)=100\r\nBlue(0-255)=50\r\n",
     {100, 100, 50, 0x646432, 1, 0, 100}, nullptr},
    {"tie goes to green", "[Brandolis]\r\nRed(0-255)=0\r\nGreen(0-255)=100\r\nBlue(0-255)=100\r\n",
     {0, 100, 100, 0x006464, 1, 1, 100}, nullptr},
    {"teal", "[Brandolis]\r\nRed(0-255)=0\r\nGreen(0-255)=80\r\nBlue(0-255)=80\r\n",
     {0, 80, 80, 0x005050, 1, 1, 80}, nullptr},
    {"blue one", "[Brandolis]\r\nRed(0-255)=0\r\nGreen(0-255)=0\r\nBlue(0-255)=1\r\n",
     {0, 0, 1, 0x000001, 1, 2, 1}, nullptr},
};

void expectSettings(const ColourSettings& actual, const ColourSettings& expected) {
    EXPECT_EQ(actual.red, expected.red);
    EXPECT_EQ(actual.green, expected.green);
    EXPECT_EQ(actual.blue, expected.blue);
    EXPECT_EQ(actual.seedColour, expected.seedColour);
    EXPECT_EQ(actual.customColour, expected.customColour);
    EXPECT_EQ(actual.dominantChannel, expected.dominantChannel);
    EXPECT_EQ(actual.channelPeak, expected.channelPeak);
}

TEST(Win32Settings, LoadDerivesAndWritesBack) {
    for (const LoadCase& c : loadCases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratchPath("load.ini");
        if (c.file) writeTextFile(path, *c.file);
        setColourSettingsForTesting({0, 0, 0, earlierSeed, 0, 0, 0});

        EXPECT_EQ(loadSettings(path.c_str()), 1);
        expectSettings(colourSettings(), c.loaded);
        if (c.entriesAfter == nullptr) {
            EXPECT_EQ(readTextFile(path), *c.file);
        } else {
            EXPECT_EQ(sectionEntries(path), c.entriesAfter);
        }

        // The values written back are valid: a second load writes nothing more.
        const std::string before = readTextFile(path);
        EXPECT_EQ(loadSettings(path.c_str()), 1);
        expectSettings(colourSettings(), c.loaded);
        EXPECT_EQ(readTextFile(path), before);
    }
    setColourSettingsForTesting({});
}

TEST(Win32Settings, EachLoadReplacesThePrevious) {
    struct Sequence {
        const char* first;
        const char* second;
        ColourSettings loaded;
    };
    const Sequence sequences[] = {
        {"[Brandolis]\r\nRed(0-255)=200\r\nGreen(0-255)=0\r\nBlue(0-255)=0\r\n", "",
         {0, 0, 0, 0xc80000, 0, 0, 255}},
        {"[Brandolis]\r\nRed(0-255)=0\r\nGreen(0-255)=0\r\nBlue(0-255)=200\r\n",
         "[Brandolis]\r\nRed(0-255)=100\r\nGreen(0-255)=50\r\nBlue(0-255)=0\r\n", {100, 50, 0, 0x643200, 1, 0, 100}},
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

TEST_F(DllSettingsTest, FirstLoadCreatesTheFile) {
    const std::string path = scratchPath("created.ini");
    EXPECT_EQ(entries.loadSettings(path.c_str()), 1);
    EXPECT_EQ(sectionEntries(path), "Red(0-255)=0|Green(0-255)=0|Blue(0-255)=0");
    for (const char* key : {"Red(0-255)", "Green(0-255)", "Blue(0-255)"}) {
        EXPECT_EQ(GetPrivateProfileIntA("Brandolis", key, 999, path.c_str()), 0u) << key;
    }
}

}  // namespace
}  // namespace brandolis::win32test
