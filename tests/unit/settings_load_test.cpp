// SPDX-License-Identifier: MIT
// loadSettings over real settings files: validation, write-back, derived values.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "colour_settings_print.h"
#include "profile_data.h"
#include "profile_temp_dir.h"
#include "settings/colour_settings.h"
#include "settings_load_cases.h"
#include "wasm_skip.h"

namespace brandolis::testing {
namespace {

// Loads small settings files from a temporary directory and compares what comes out: the return
// value, the settings read back through colourSettings(), and the bytes left on disk. The settings
// are shared by the whole program and outlive a test, so the fixture resets them before and after
// each one. Tests also set them just before a load, so that values left from an earlier load
// cannot pass for its result.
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

// Compares the whole struct, so an expected value has to give the derived fields as well as the
// three channels. Failures are reported at this line; in the table loops SCOPED_TRACE tells which
// case it was.
void expectSettings(const ColourSettings& want) { EXPECT_EQ(colourSettings(), want); }

TEST_F(SettingsLoad, ValidatesWritesBackAndDerives) {
    for (const SettingsLoadCase& s : settingsLoadCases()) {
        SCOPED_TRACE(s.name);
        const std::string file = path(std::string(s.name) + ".ini");
        if (s.before) writeFile(file, *s.before);
        setColourSettingsForTesting(beforeEveryLoad);

        EXPECT_EQ(loadSettings(file.c_str()), 1);
        expectSettings(s.loaded);
        // Without posixAfter the load must leave the file as it was, or still absent if there was
        // none. The marker text on both sides lets a missing file be compared like any other
        // content.
        const std::string expectedFile = s.posixAfter ? *s.posixAfter : s.before.value_or("(no file)");
        EXPECT_EQ(printableBytes(readBytes(file).value_or("(no file)")), printableBytes(expectedFile));

        // Everything is valid now: a second load gives the same and writes nothing.
        const ino_t inode = inodeOf(file);
        EXPECT_EQ(loadSettings(file.c_str()), 1);
        expectSettings(s.loaded);
        // A rewrite could produce identical bytes, so contents would not reveal it; a replacement
        // file would have another inode.
        EXPECT_EQ(inodeOf(file), inode);
    }
}

TEST_F(SettingsLoad, EachLoadStartsAfresh) {
    struct Sequence {
        const char* name;
        std::string first;
        std::string second;
        ColourSettings want;
    };
    // In the first sequence 200 (0xC8) stays in seedColour's red byte although the second load
    // reads only zeros. In the second, 100 is 0x64 and 50 is 0x32, giving 0x643200, and the
    // earlier blue leaves no trace.
    const Sequence sequences[] = {
        {"colour then empty file",
         settingsText("200", "0", "0"),
         "",
         {.red = 0,
          .green = 0,
          .blue = 0,
          .seedColour = 0xC80000,
          .customColour = 0,
          .dominantChannel = 0,
          .channelPeak = 255}},
        {"blue then red and green",
         settingsText("0", "0", "200"),
         settingsText("100", "50", "0"),
         {.red = 100,
          .green = 50,
          .blue = 0,
          .seedColour = 0x643200,
          .customColour = 1,
          .dominantChannel = 0,
          .channelPeak = 100}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        // The seed colour can survive a load, so each sequence needs its own reset.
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
    BRANDOLIS_SKIP_IN_WASM("file size limits");
    // Long enough that the rewritten file cannot fit under the size cap.
    const std::string original = settingsText("300", "20", "0") + std::string(2048, ';') + "\n";
    // With red read as 0, green alone decides the derived fields: 20 is 0x14 in the middle byte of
    // seedColour, and also the peak.
    const ColourSettings want{.red = 0,
                              .green = 20,
                              .blue = 0,
                              .seedColour = 0x001400,
                              .customColour = 1,
                              .dominantChannel = 1,
                              .channelPeak = 20};
    writeFile(path("a.ini"), original);
    {
        FileSizeLimit limit(512);
        ASSERT_TRUE(limit.active);
        EXPECT_EQ(loadSettings(path("a.ini").c_str()), 1);
    }
    expectSettings(want);
    EXPECT_EQ(readBytes(path("a.ini")), original);
    // A failed write must not leave a temporary file behind either.
    EXPECT_EQ(entries(), std::set<std::string>{"a.ini"});

    // Root is not bound by permission bits, so the directory would stay writable. For others, mode
    // 0500 allows reading and entering it but not creating or renaming files there.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
        setColourSettingsForTesting({});
        EXPECT_EQ(loadSettings(path("a.ini").c_str()), 1);
        // Restored before the checks, since the last load and the directory's removal need write
        // access.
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
    setColourSettingsForTesting(beforeEveryLoad);
    EXPECT_EQ(loadSettings(path("missing/a.ini").c_str()), 1);
    expectSettings(allZeroLoaded);
    EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace brandolis::testing
