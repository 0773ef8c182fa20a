// loadSettings over real settings files: validation, write-back, derived values.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "profile_data.h"
#include "profile_temp_dir.h"
#include "settings/colour_settings.h"

namespace brandolis::testing {
namespace {

constexpr uint32_t earlierSeed = 0xABCDEF;

class SettingsLoad : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setColourSettingsForTesting({});
    }
    void TearDown() override {
        setColourSettingsForTesting({});
        TempDirTest::TearDown();
    }
};

struct Derived {
    uint32_t red, green, blue, customColour, dominantChannel, channelPeak, seedColour;
};

void expectSettings(const Derived& want) {
    const ColourSettings& got = colourSettings();
    EXPECT_EQ(got.red, want.red);
    EXPECT_EQ(got.green, want.green);
    EXPECT_EQ(got.blue, want.blue);
    EXPECT_EQ(got.customColour, want.customColour);
    EXPECT_EQ(got.dominantChannel, want.dominantChannel);
    EXPECT_EQ(got.channelPeak, want.channelPeak);
    EXPECT_EQ(got.seedColour, want.seedColour);
}

std::string settingsText(const std::string& red, const std::string& green, const std::string& blue) {
    return "[Brandolis]\nRed(0-255)=" + red + "\nGreen(0-255)=" + green + "\nBlue(0-255)=" + blue + "\n";
}

constexpr Derived allZero{0, 0, 0, 0, 0, 255, earlierSeed};

TEST_F(SettingsLoad, ValidatesWritesBackAndDerives) {
    struct Scenario {
        const char* name;
        std::optional<std::string> before;  // none: no file
        Derived want;
        std::optional<std::string> after;  // none: the file stays as it was
    };
    const Scenario scenarios[] = {
        {"no file", std::nullopt, allZero, settingsText("0", "0", "0")},
        {"no section", "[Other]\nRed(0-255)=9\n", allZero,
         "[Other]\nRed(0-255)=9\n" + settingsText("0", "0", "0")},
        {"some keys missing", "[Brandolis]\nGreen(0-255)=50\n", {0, 50, 0, 1, 1, 50, 0x003200},
         "[Brandolis]\nGreen(0-255)=50\nRed(0-255)=0\nBlue(0-255)=0\n"},
        {"all zero", settingsText("0", "0", "0"), allZero, std::nullopt},
        {"default orange", settingsText("255", "96", "0"), {255, 96, 0, 1, 0, 255, 0xFF6000}, std::nullopt},
        {"green and blue", settingsText("0", "80", "80"), {0, 80, 80, 1, 1, 80, 0x005050}, std::nullopt},
        {"255 stays, 256 goes", settingsText("255", "256", "10"), {255, 0, 10, 1, 0, 255, 0xFF000A},
         settingsText("255", "0", "10")},
        {"999 like a missing key", settingsText("1", "2", "999"), {1, 2, 0, 1, 1, 2, 0x010200},
         settingsText("1", "2", "0")},
        {"negative", settingsText("-5", "3", "4"), {0, 3, 4, 1, 2, 4, 0x000304}, settingsText("0", "3", "4")},
        {"beyond 32 bits", settingsText("4294967296", "0", "0"), allZero, settingsText("0", "0", "0")},
        {"tie red and green", settingsText("100", "100", "50"), {100, 100, 50, 1, 0, 100, 0x646432}, std::nullopt},
        {"tie green and blue", settingsText("0", "100", "100"), {0, 100, 100, 1, 1, 100, 0x006464}, std::nullopt},
        {"blue only", settingsText("0", "0", "7"), {0, 0, 7, 1, 2, 7, 0x000007}, std::nullopt},
        {"blue 1: nothing cools", settingsText("0", "0", "1"), {0, 0, 1, 1, 2, 1, 0x000001}, std::nullopt},
        {"quoted and hex", settingsText("\"16\"", "0x20", "'0o60'"), {16, 32, 48, 1, 2, 48, 0x102030},
         std::nullopt},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        const std::string file = path(std::string(s.name) + ".ini");
        if (s.before) writeFile(file, *s.before);
        setColourSettingsForTesting({0, 0, 0, earlierSeed, 0, 0, 0});

        EXPECT_EQ(loadSettings(file.c_str()), 1);
        expectSettings(s.want);
        const std::string expectedFile = s.after ? *s.after : s.before.value_or("(no file)");
        EXPECT_EQ(printableBytes(readBytes(file).value_or("(no file)")), printableBytes(expectedFile));

        // Everything is valid now: a second load gives the same and writes nothing.
        const ino_t inode = inodeOf(file);
        EXPECT_EQ(loadSettings(file.c_str()), 1);
        expectSettings(s.want);
        EXPECT_EQ(inodeOf(file), inode);
    }
}

TEST_F(SettingsLoad, EachLoadStartsAfresh) {
    struct Sequence {
        const char* name;
        std::string first;
        std::string second;
        Derived want;
    };
    const Sequence sequences[] = {
        {"colour then empty file", settingsText("200", "0", "0"), "", {0, 0, 0, 0, 0, 255, 0xC80000}},
        {"blue then red and green", settingsText("0", "0", "200"), settingsText("100", "50", "0"),
         {100, 50, 0, 1, 0, 100, 0x643200}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        setColourSettingsForTesting({});
        writeFile(path("first.ini"), s.first);
        writeFile(path("second.ini"), s.second);
        loadSettings(path("first.ini").c_str());
        loadSettings(path("second.ini").c_str());
        expectSettings(s.want);
    }
}

// Whatever stops the write-back, the bad value still reads as 0 for this load
// and the file stays as it was, so the next load tries again.
TEST_F(SettingsLoad, AFailedWriteBackGoesUnnoticed) {
    // Long enough that the rewritten file cannot fit under the size cap.
    const std::string original = settingsText("300", "20", "0") + std::string(2048, ';') + "\n";
    const Derived want{0, 20, 0, 1, 1, 20, 0x001400};
    writeFile(path("a.ini"), original);
    {
        FileSizeLimit limit(512);
        ASSERT_TRUE(limit.active);
        EXPECT_EQ(loadSettings(path("a.ini").c_str()), 1);
    }
    expectSettings(want);
    EXPECT_EQ(readBytes(path("a.ini")), original);
    EXPECT_EQ(entries(), std::set<std::string>{"a.ini"});

    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
        setColourSettingsForTesting({});
        EXPECT_EQ(loadSettings(path("a.ini").c_str()), 1);
        ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
        expectSettings(want);
        EXPECT_EQ(readBytes(path("a.ini")), original);
    }

    // Once writing works again, the next load corrects the file.
    EXPECT_EQ(loadSettings(path("a.ini").c_str()), 1);
    expectSettings(want);
    EXPECT_EQ(readBytes(path("a.ini")), settingsText("0", "20", "0") + std::string(2048, ';') + "\n");
}

TEST_F(SettingsLoad, AMissingDirectoryIsNotCreated) {
    setColourSettingsForTesting({0, 0, 0, earlierSeed, 0, 0, 0});
    EXPECT_EQ(loadSettings(path("missing/a.ini").c_str()), 1);
    expectSettings(allZero);
    EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace brandolis::testing
