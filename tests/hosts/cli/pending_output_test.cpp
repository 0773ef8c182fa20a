// SPDX-License-Identifier: MIT
// An output that a signal could leave behind is never begun: when its
// temporary file cannot be registered for removal on a signal (the table a
// signal handler reads is fixed), the output is refused and leaves no file,
// so a signal ending the program afterwards leaves nothing of any output.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#include "host_test_support.h"
#include "hosts/cli/output/pending_output.h"
#include "hosts/cli/signal_cleanup.h"
#include "hosts/common/host_error.h"

namespace brandolis::host::testing {
namespace {

TEST(PendingOutput, OneThatASignalCouldLeaveIsNotBegun) {
    ScratchDirectory scratch;
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGTERM, SIG_DFL);
        removeRegisteredPathsOn({SIGTERM});
        std::vector<std::unique_ptr<PendingOutput>> outputs;
        for (int i = 0; i < 64; ++i) {
            try {
                outputs.push_back(std::make_unique<PendingOutput>(scratch / ("out" + std::to_string(i) + ".gif")));
            } catch (const HostFailure&) {
                // refused: nothing of it may exist
            }
        }
        // Those refused made no file of their own.
        if (scratch.names().size() != outputs.size()) _exit(3);
        raise(SIGTERM);
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(scratch.names(), std::vector<std::string>{});
}

// Committed, the output is the destination's, and a later signal leaves it.
TEST(PendingOutput, ACommittedOutputOutlivesASignal) {
    ScratchDirectory scratch;
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGTERM, SIG_DFL);
        removeRegisteredPathsOn({SIGTERM});
        PendingOutput output(scratch / "done.gif");
        std::fputs("GIF89a", output.stream());
        output.commit();
        raise(SIGTERM);
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"done.gif"});
    EXPECT_EQ(readFile(scratch / "done.gif"), "GIF89a");
}

}  // namespace
}  // namespace brandolis::host::testing
