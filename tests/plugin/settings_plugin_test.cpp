// SPDX-License-Identifier: MIT
// loadSettings as a host calls it: through the plugin's record, on a real file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "plugin_host.h"

namespace brandolis::testing {
namespace {

// Checks that loadSettings also writes to the file it is given, both one that needs correcting and
// one that does not exist yet. readWhole reads in binary so that line ends are compared exactly,
// and its "(no file)" tells a missing file from an empty one.
std::string readWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "(no file)";
}

TEST(PluginSettings, LoadSettingsCorrectsTheHostsFile) {
    const ModuleRecord* record = loadPlugin();
    ASSERT_NE(record, nullptr);
    std::string dir = (std::filesystem::temp_directory_path() / "brandolis-plugin-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string file = dir + "/brandolis.ini";
    std::ofstream(file, std::ios::binary)
        << "; the host's settings\r\n[Brandolis]\r\nRed(0-255)=300\r\nBlue(0-255)=40\r\n";

    EXPECT_EQ(record->loadSettings(file.c_str()), 1);
    // 300 is out of range and becomes 0, while 40 stays. The absent Green is added after Blue with
    // the file's own CRLF.
    EXPECT_EQ(readWhole(file),
              "; the host's settings\r\n[Brandolis]\r\nRed(0-255)=0\r\nBlue(0-255)=40\r\nGreen(0-255)=0\r\n");

    const std::string missing = dir + "/new.ini";
    EXPECT_EQ(record->loadSettings(missing.c_str()), 1);
    // A new file gets all three keys with plain LF.
    EXPECT_EQ(readWhole(missing), "[Brandolis]\nRed(0-255)=0\nGreen(0-255)=0\nBlue(0-255)=0\n");

    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brandolis::testing
