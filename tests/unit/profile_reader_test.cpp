// SPDX-License-Identifier: MIT
// The reader against the shared reader table, and its file layer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "profile_data.h"
#include "profile_temp_dir.h"
#include "settings/profile/profile.h"
#include "settings/profile/profile_number.h"

namespace brandolis::testing {
namespace {

// Checks the profile reader on text held in memory and then on real files. The rows of
// reader_table.txt drive the text checks: each is parsed into a ReaderCase, and its expected
// number is compared with what profileTextReadInt returns. The table parser has a test of its own,
// since a misread row would set a wrong expectation. The file tests build files, a FIFO and a link
// in the temporary directory and read them through profileReadInt.
const std::string tablePath = std::string(BRANDOLIS_TEST_DATA_DIR) + "/profile/reader_table.txt";

// ADD_FAILURE records a problem without stopping the test, so a table that cannot be read or
// parsed comes back as an empty vector. The caller asserts that there are rows, which also catches
// a table that parses but holds none.
std::vector<ReaderCase> readerTable() {
    const std::optional<std::string> bytes = readBytes(tablePath);
    if (!bytes) {
        ADD_FAILURE() << "cannot read " << tablePath;
        return {};
    }
    std::string error;
    const auto cases = parseReaderTable(*bytes, error);
    if (!cases) ADD_FAILURE() << tablePath << ": " << error;
    return cases.value_or(std::vector<ReaderCase>{});
}

TEST(ProfileReader, ReadsEveryTableRowFromText) {
    const std::vector<ReaderCase> cases = readerTable();
    ASSERT_FALSE(cases.empty());
    for (const ReaderCase& row : cases) {
        SCOPED_TRACE("reader_table.txt line " + std::to_string(row.line) + ": " + printableBytes(row.text));
        EXPECT_EQ(profileTextReadInt(row.text, readerTableSection, row.key, readerTableDefault), row.expected);
        // Where we part from the platform it is to report out of range.
        if (row.platformValue) {
            EXPECT_EQ(row.expected, profileNumberOutOfRange);
        }
    }
}

TEST(ProfileReaderTable, RejectsMalformedLines) {
    const char* bad[] = {
        "42\tRed(0-255)\n",                   // too few fields
        "4x\tRed(0-255)\t[Brandolis]\n",      // not a number
        "1\tRed(0-255)\t\\q\n",               // unknown escape
        "1\tRed(0-255)\t\\x4\n",              // short hex escape
        "1\tRed(0-255)\ttext\twindows: 2\n",  // unknown marker
        "1\t\ttext\n",                        // no key
    };
    for (const char* line : bad) {
        SCOPED_TRACE(printableBytes(line));
        std::string error;
        EXPECT_FALSE(parseReaderTable(line, error).has_value());
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    const auto good = parseReaderTable("# note\n\n-5\tKey\t\\xEF\\\\a\\tb\\\"\tposix-only: default\n", error);
    ASSERT_TRUE(good.has_value()) << error;
    ASSERT_EQ(good->size(), 1u);
    EXPECT_EQ((*good)[0].line, 3);
    EXPECT_EQ((*good)[0].expected, 0xFFFFFFFBu);
    EXPECT_EQ((*good)[0].text, "\xEF\\a\tb\"");
    EXPECT_EQ((*good)[0].platformValue, 999u);
}

using ProfileReaderFile = TempDirTest;

TEST_F(ProfileReaderFile, ReadsTheFileAtThePath) {
    writeFile(path("a.ini"), "[Brandolis]\r\nRed(0-255)=42\r\n");
    EXPECT_EQ(profileReadInt("Brandolis", "Red(0-255)", 999, path("a.ini").c_str()), 42u);
    EXPECT_EQ(profileReadInt("Brandolis", "Green(0-255)", 999, path("a.ini").c_str()), 999u);
    // The result is unsigned, so a default of -1 comes back as 0xFFFFFFFF.
    EXPECT_EQ(profileReadInt("Brandolis", "Green(0-255)", -1, path("a.ini").c_str()), 0xFFFFFFFFu);
}

TEST_F(ProfileReaderFile, AnythingButAReadableRegularFileGivesTheDefault) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(path("directory").c_str(), 0700), 0);
    writeFile(path("file"), "[Brandolis]\nRed(0-255)=1\n");
    // "file/below" uses a regular file as a directory. That file holds Red=1, so falling back to
    // it would return 1 instead of 999.
    const std::string cases[] = {
        path("missing"), path("fifo"), path("directory"), path("file/below"), path("no/such/dir"), "",
    };
    for (const std::string& file : cases) {
        SCOPED_TRACE(file);
        // A FIFO with no writer must not block the read.
        EXPECT_EQ(profileReadInt("Brandolis", "Red(0-255)", 999, file.c_str()), 999u);
    }
    EXPECT_EQ(profileReadInt("Brandolis", "Red(0-255)", 999, nullptr), 999u);
}

// The link target is relative, so it resolves from the link's own directory.
TEST_F(ProfileReaderFile, FollowsSymbolicLinks) {
    writeFile(path("real.ini"), "[Brandolis]\nRed(0-255)=7\n");
    ASSERT_EQ(::symlink("real.ini", path("link.ini").c_str()), 0);
    EXPECT_EQ(profileReadInt("Brandolis", "Red(0-255)", 999, path("link.ini").c_str()), 7u);
}

}  // namespace
}  // namespace brandolis::testing
