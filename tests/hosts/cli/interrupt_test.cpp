// SPDX-License-Identifier: MIT
// A render that a signal ends leaves nothing behind: not its partial output,
// not the settings directory it made for the colour, whether it is stopped
// (^C, a kill, a hangup, a quit) or writes into a pipe that was closed, as in
// `render -o - | head`.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <tuple>

#include "host_test_support.h"

namespace brandolis::host::testing {
namespace {

// Makes the child ready to run the program: stderr to /dev/null, the signal
// with its default action whatever the test runner set, no core file, the
// temporary directory given, and a minute at most.
void prepareChild(int signal, const std::string& temporaryDirectory) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    setenv("TMPDIR", temporaryDirectory.c_str(), 1);
    alarm(60);
}

// Up to 30 s: a loaded machine or a sanitizer build can take seconds to start.
bool waitUntil(const std::function<bool()>& ready) {
    for (int i = 0; i < 3000; ++i) {
        if (ready()) return true;
        usleep(10000);
    }
    return false;
}

struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// A GIF streams through stdio; a video is written by the muxer under the
// temporary name.
class Interrupt : public ::testing::TestWithParam<std::tuple<SignalCase, const char*>> {};

TEST_P(Interrupt, RenderEndedBySignalLeavesNothing) {
    const int signal = std::get<0>(GetParam()).signal;
    ScratchDirectory scratch;
    fs::create_directory(scratch / "out");
    fs::create_directory(scratch / "tmp");
    const pid_t child = fork();
    if (child == 0) {
        prepareChild(signal, scratch / "tmp");
        const std::string out = scratch / (std::string("out/") + std::get<1>(GetParam()));
        execl(BRANDOLIS_HOST_PATH, BRANDOLIS_HOST_PATH, "render", "-o", out.c_str(), "--seconds", "600",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait until the partial file and the settings directory exist.
    const bool started = waitUntil([&] { return !fs::is_empty(scratch / "out") && !fs::is_empty(scratch / "tmp"); });
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(started);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_TRUE(fs::is_empty(scratch / "out"));
    EXPECT_TRUE(fs::is_empty(scratch / "tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Interrupt,
    ::testing::Combine(::testing::Values(SignalCase{"SIGINT", SIGINT}, SignalCase{"SIGTERM", SIGTERM},
                                         SignalCase{"SIGHUP", SIGHUP}, SignalCase{"SIGQUIT", SIGQUIT}),
                       ::testing::Values("long.gif", "long.mp4")),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::string(std::get<1>(info.param)).substr(5);
    });

TEST(Interrupt, RenderIntoAClosedPipeLeavesNothing) {
    ScratchDirectory scratch;
    fs::create_directory(scratch / "tmp");
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        prepareChild(SIGPIPE, scratch / "tmp");
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        execl(BRANDOLIS_HOST_PATH, BRANDOLIS_HOST_PATH, "render", "-o", "-", "--seconds", "600",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    // A reader that takes the stream's start and goes, as head does.
    char start[4096];
    size_t got = 0;
    while (got < sizeof start) {
        const ssize_t n = read(pipeEnds[0], start + got, sizeof start - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(got, sizeof start);
    EXPECT_EQ(std::string(start, 9), "YUV4MPEG2");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
    EXPECT_TRUE(fs::is_empty(scratch / "tmp"));
}

}  // namespace
}  // namespace brandolis::host::testing
