// SPDX-License-Identifier: MIT
// `brandolis info`: the record as printed, and the first-frame checksum that
// lets two builds of a module be compared.
#include <gtest/gtest.h>

#include "fire_examples.h"
#include "host_test_support.h"

namespace brandolis::host::testing {
namespace {

std::string expectedChecksum() {
    uint64_t hash = 0xcbf29ce484222325ull;
    // The first 16 x 4 frame after start with all levels 0 and no settings,
    // hashed as the bytes of its pixels in memory order.
    for (const auto& row : brandolis::testing::firstFrame16x4Red)
        for (uint32_t red : row)
            for (uint8_t byte : {uint8_t(0), uint8_t(0), uint8_t(red), uint8_t(0)}) {
                hash ^= byte;
                hash *= 0x100000001b3ull;
            }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string lineOf(const std::string& out, const std::string& label) {
    const size_t at = out.find(label);
    if (at == std::string::npos) return {};
    return out.substr(at, out.find('\n', at) - at);
}

TEST(Info, PrintsTheRecordAndTheFirstFrameChecksum) {
    ScratchDirectory scratch;
    const RunResult result = runHost(scratch, {"info", "--module", BRANDOLIS_PLUGIN_PATH});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(lineOf(result.out, "displayName"), "displayName   Brandolis");
    EXPECT_EQ(lineOf(result.out, "version"), "version       0");
    EXPECT_EQ(lineOf(result.out, "requiredData"), "requiredData  2");
    for (const char* entry : {"start", "drawFrame", "stubEntry", "loadSettings"})
        EXPECT_NE(lineOf(result.out, std::string(entry) + " ").find("0x"), std::string::npos) << entry;
    EXPECT_EQ(lineOf(result.out, "frame 16x4"), "frame 16x4    fnv1a64 " + expectedChecksum());
}

TEST(Info, FindsTheModuleBuiltBesideIt) {
    ScratchDirectory scratch;
    const RunResult result = runHost(scratch, {"info"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string line = lineOf(result.out, "module");
    ASSERT_GT(line.size(), 14u) << result.out;
    EXPECT_EQ(fs::weakly_canonical(line.substr(14)), fs::weakly_canonical(BRANDOLIS_PLUGIN_PATH));
}

}  // namespace
}  // namespace brandolis::host::testing

namespace brandolis::host::testing {
namespace {

TEST(Help, AnyCommandWithHelpPrintsUsageAndTouchesNothing) {
    ScratchDirectory scratch;
    const std::string output = (scratch.path() / "fire.gif").string();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"render", "--help"}, {"render", "-o", output, "-h"}, {"play", "--help"}, {"info", "-h"}}) {
        const RunResult result = runHost(scratch, args);
        EXPECT_EQ(result.exitCode, 0) << args[0] << ": " << result.err;
        EXPECT_NE(result.out.find("usage:"), std::string::npos) << args[0];
        EXPECT_TRUE(fs::is_empty(scratch.path())) << args[0];
    }
}

// The release's number comes from the build; the record keeps the interface's 0.
TEST(Version, PrintsTheReleaseNotTheRecordsVersion) {
    ScratchDirectory scratch;
    const RunResult result = runHost(scratch, {"--version"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "brandolis " BRANDOLIS_VERSION "\n");
    EXPECT_NE(std::string(BRANDOLIS_VERSION), "0");
    EXPECT_TRUE(fs::is_empty(scratch.path()));
}

}  // namespace
}  // namespace brandolis::host::testing
