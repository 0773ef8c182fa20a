// SPDX-License-Identifier: MIT
// The writer against its golden files, in text and through real files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile_data.h"
#include "profile_temp_dir.h"
#include "settings/profile/profile.h"
#include "settings/profile/profile_edit.h"
#include "settings/profile/profile_number.h"

namespace brandolis::testing {
namespace {

// Runs the profile writer over a set of golden cases, first as a text transformation and then
// through files on disk. goldenCases joins each row of cases.txt with its .in and .out files, and
// both golden tests compare the result with the .out bytes, so text and file handling must agree.
// The text test also reads the new value back. The last test covers entries the writer has to turn
// down, leaving the file untouched.
const std::string goldenDir = std::string(BRANDOLIS_TEST_DATA_DIR) + "/profile/writer";

struct GoldenCase {
    int line;
    std::string name;
    std::string key;
    std::string value;
    std::optional<std::string> input;  // none: the file is missing
    std::string output;
};

// A row without exactly three fields, or without an .out file, is reported and skipped, so the
// remaining cases still run. A missing .in file is no error: readBytes then gives no value, which
// marks a case that starts without a file.
std::vector<GoldenCase> goldenCases() {
    std::vector<GoldenCase> cases;
    const std::optional<std::string> list = readBytes(goldenDir + "/cases.txt");
    if (!list) {
        ADD_FAILURE() << "cannot read " << goldenDir << "/cases.txt";
        return cases;
    }
    for (const DataLine& line : dataLines(*list)) {
        const std::vector<std::string> fields = tabFields(line.text);
        if (fields.size() != 3) {
            ADD_FAILURE() << "cases.txt line " << line.number << ": expected 3 fields";
            continue;
        }
        const std::optional<std::string> output = readBytes(goldenDir + "/" + fields[0] + ".out");
        if (!output) {
            ADD_FAILURE() << "no " << fields[0] << ".out";
            continue;
        }
        cases.push_back(
            {line.number, fields[0], fields[1], fields[2], readBytes(goldenDir + "/" + fields[0] + ".in"), *output});
    }
    return cases;
}

TEST(ProfileWriter, GivesEveryGoldenOutputFromText) {
    const std::vector<GoldenCase> cases = goldenCases();
    ASSERT_FALSE(cases.empty());
    for (const GoldenCase& golden : cases) {
        SCOPED_TRACE(golden.name);
        // In text form a missing file and an empty one are the same input; only the file test
        // tells them apart.
        const std::string written =
            profileTextWithValue(golden.input.value_or(""), "Brandolis", golden.key, golden.value);
        // Both calls get 999 as the default, so they also agree where the value yields no number
        // and the default is returned.
        EXPECT_EQ(printableBytes(written), printableBytes(golden.output));
        // Whatever was there before, the reader now finds the new value.
        EXPECT_EQ(profileTextReadInt(written, "Brandolis", golden.key, 999), profileNumber(golden.value, 999));
    }
}

using ProfileWriterFile = TempDirTest;

TEST_F(ProfileWriterFile, GivesEveryGoldenOutputInAFile) {
    for (const GoldenCase& golden : goldenCases()) {
        SCOPED_TRACE(golden.name);
        const std::string file = path(golden.name + ".ini");
        // Without input nothing is created here, so profileWriteString has to make the file
        // itself. Case names must be unique, because each names its own file and the files are
        // counted at the end.
        if (golden.input) writeFile(file, *golden.input);
        profileWriteString("Brandolis", golden.key.c_str(), golden.value.c_str(), file.c_str());
        EXPECT_EQ(printableBytes(readBytes(file).value_or("(no file)")), printableBytes(golden.output));
    }
    // Every temporary file is gone.
    EXPECT_EQ(entries().size(), goldenCases().size());
}

TEST_F(ProfileWriterFile, RefusesEntriesItCouldNotReadBack) {
    struct Entry {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each row breaks one part of the entry. The value "0\n[Other]", for instance, would put
    // [Other] on a line of its own, where it reads as a section header.
    const Entry entries[] = {
        {"Brandolis", "Red(0-255)", "0\n[Other]"},
        {"Brandolis", "Red(0-255)", "0\r"},
        {"Brandolis", "Red=", "0"},
        {"Brandolis", "", "0"},
        {"Brandolis", " Red", "0"},
        {"Brandolis", ";Red", "0"},
        {"Brandolis", "[Red", "0"},
        {"Bran]dolis", "Red", "0"},
        {"", "Red", "0"},
        {"Brandolis\n", "Red", "0"},
        {nullptr, "Red", "0"},
        {"Brandolis", nullptr, "0"},
        {"Brandolis", "Red", nullptr},
    };
    const std::string original = "[Brandolis]\nRed=5\n";
    writeFile(path("a.ini"), original);
    for (const Entry& entry : entries) {
        SCOPED_TRACE(printableBytes(std::string(entry.section ? entry.section : "(null)") + " " +
                                    (entry.key ? entry.key : "(null)") + " " + (entry.value ? entry.value : "(null)")));
        // Rows with a null go only to profileWriteString, which must accept null pointers and
        // change nothing.
        if (entry.section && entry.key && entry.value) {
            EXPECT_FALSE(profileEntryStorable(entry.section, entry.key, entry.value));
        }
        profileWriteString(entry.section, entry.key, entry.value, path("a.ini").c_str());
        EXPECT_EQ(readBytes(path("a.ini")), original);
    }
    // An empty value can be stored, unlike an empty key or section.
    EXPECT_TRUE(profileEntryStorable("Brandolis", "Red(0-255)", ""));
    // With a null path there is no file to compare; the call just has to return.
    profileWriteString("Brandolis", "Red", "0", nullptr);
}

}  // namespace
}  // namespace brandolis::testing
