// SPDX-License-Identifier: MIT
// The reader table through the real GetPrivateProfileIntA: our POSIX reader
// must give the platform's integers, except where the table says it differs.
#include "dll_host.h"
#include "profile_data.h"
#include "settings/profile/profile.h"

namespace brandolis::win32test {
namespace {

using testing::ReaderCase;

TEST(Win32ProfileReader, AgreesWithTheReaderTable) {
    const std::string tablePath = programDirectory() + "reader_table.txt";
    const std::optional<std::string> bytes = testing::readBytes(tablePath);
    ASSERT_TRUE(bytes) << "cannot read " << tablePath;
    std::string error;
    const std::optional<std::vector<ReaderCase>> rows = testing::parseReaderTable(*bytes, error);
    ASSERT_TRUE(rows) << tablePath << ": " << error;
    ASSERT_FALSE(rows->empty()) << "no rows in " << tablePath;
    const std::string path = scratchPath("reader.ini");
    for (const ReaderCase& row : *rows) {
        writeTextFile(path, row.text);
        // What the platform reader must return: the row's own value, or where
        // our reader deliberately differs, the platform's.
        const uint32_t expected = row.platformValue.value_or(row.expected);
        EXPECT_EQ(
            profileReadInt(testing::readerTableSection, row.key.c_str(), testing::readerTableDefault, path.c_str()),
            expected)
            << "reader_table.txt:" << row.line << ": " << testing::printableBytes(row.text);
    }
}

TEST(Win32ProfileReader, MissingFileGivesTheDefault) {
    const std::string path = scratchPath("missing.ini");
    EXPECT_EQ(profileReadInt("Brandolis", "Red(0-255)", 999, path.c_str()), 999u);
    EXPECT_EQ(profileReadInt("Brandolis", "Red(0-255)", -7, path.c_str()), uint32_t(-7));
}

}  // namespace
}  // namespace brandolis::win32test
