// SPDX-License-Identifier: MIT
// Tells a pipeline that hangs from one that is only slow, by the work the
// test process does rather than by the clock on the wall: a loaded two-core
// machine under a sanitizer stretches the time a test takes, not the
// processor time it needs. A hang shows every thread's stack.
#pragma once

#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace brandolis::gst::testing {

// The processor time every thread of this process has used.
inline std::chrono::nanoseconds processorTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

namespace stacks {

inline std::atomic<int> printed{0};

// Runs on the thread whose stack is wanted. backtrace() is not promised to
// be safe in a signal handler, but once warmed up it takes no lock the
// thread could hold; a test that has hung has nothing more to lose.
inline void printOwnStack(int) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    printed.fetch_add(1);
}

}  // namespace stacks

// Prints the stack of every thread of this process on stderr, one thread
// after another: each is sent a signal whose handler prints its own. A
// debugger attached from outside hung on such processes here, on a thread
// that had ended but not yet been joined.
inline void printEveryThreadsStack() {
    void* warm[1];
    backtrace(warm, 1);  // loads the unwinder outside any handler
    struct sigaction action {};
    action.sa_handler = stacks::printOwnStack;
    sigemptyset(&action.sa_mask);
    const int signal = SIGRTMIN + 5;
    sigaction(signal, &action, nullptr);
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        const pid_t thread = static_cast<pid_t>(std::stoi(task.path().filename().string()));
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        std::fprintf(stderr, "thread %d (%s):\n", static_cast<int>(thread), name.c_str());
        std::fflush(stderr);
        const int before = stacks::printed.load();
        if (syscall(SYS_tgkill, getpid(), thread, signal) != 0) continue;
        // Bounded by tries, not by a deadline: a thread that has ended
        // meanwhile never answers.
        for (int tries = 0; tries < 500 && stacks::printed.load() == before; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class Watchdog {
public:
    // A wait that has used this much processor time is in a loop that does
    // not end: the element's heaviest test needs a few seconds of it under
    // ThreadSanitizer.
    static constexpr std::chrono::seconds kWork{300};
    // A process that has used next to no processor time for this long is
    // waiting for something that will not come. Even one thread among
    // dozens on two cores gets far more than the threshold in that time.
    static constexpr std::chrono::seconds kIdle{30};
    static constexpr std::chrono::milliseconds kIdleWork{20};

    // Empty while the work goes on; otherwise why it counts as hung. Meant to
    // be asked about once a second.
    std::string hung() {
        const auto now = std::chrono::steady_clock::now();
        const std::chrono::nanoseconds used = processorTime();
        if (used - start_ > kWork)
            return "the pipeline has used over " + std::to_string(kWork.count()) +
                   " s of processor time without ending";
        if (used - idleFrom_ > kIdleWork) {
            idleFrom_ = used;
            idleSince_ = now;
        } else if (now - idleSince_ > kIdle) {
            return "the pipeline has done no work for " + std::to_string(kIdle.count()) + " s";
        }
        return {};
    }

private:
    std::chrono::nanoseconds start_ = processorTime();
    std::chrono::nanoseconds idleFrom_ = start_;
    std::chrono::steady_clock::time_point idleSince_ = std::chrono::steady_clock::now();
};

}  // namespace brandolis::gst::testing
