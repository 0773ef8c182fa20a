// The DLL must draw, frame by frame, exactly what the Linux build of the module
// drew for the same scenarios in the same test run.
#include <fstream>
#include <map>
#include <sstream>

#include "dll_host.h"

namespace brandolis::win32test {
namespace {

void pause(uint32_t milliseconds) {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const LONGLONG ticks = frequency.QuadPart * milliseconds / 1000;
    do {
        Sleep(milliseconds);
        QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < ticks);
}

// The Linux program's output, by scenario name.
std::map<std::string, std::string> expectedLines(const std::string& path) {
    std::map<std::string, std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines[line.substr(0, line.find(' '))] = line;
    }
    return lines;
}

using FrameHashesTest = DllTest;

// All scenarios in table order in one load, as the Linux program runs them.
TEST_F(FrameHashesTest, MatchTheLinuxBuild) {
    const std::string expectedPath = programDirectory() + "frame_hashes_linux.txt";
    const auto expected = expectedLines(expectedPath);
    ASSERT_FALSE(expected.empty()) << "no hashes in " << expectedPath
                                   << "; the Linux program brandolis_frame_hashes writes them";

    const crosscheck::HostServices host{scratchPath("scenario.ini"), &pause};
    std::ofstream ours(programDirectory() + "frame_hashes_win32.txt", std::ios::binary);
    for (const crosscheck::FrameScenario& scenario : crosscheck::frameScenarios()) {
        const std::string line = crosscheck::hashLine(scenario, runFrameScenario(entries, host, scenario));
        ours << line << "\n";
        const auto found = expected.find(scenario.name);
        if (found == expected.end()) {
            ADD_FAILURE() << scenario.name << " is missing from " << expectedPath;
            continue;
        }
        EXPECT_EQ(line, found->second) << "frame hashes of " << scenario.name;
    }
}

}  // namespace
}  // namespace brandolis::win32test
