// SPDX-License-Identifier: MIT
// The paths a signal handler removes: fixed storage, since the handler may
// neither allocate nor lock.
#include "hosts/cli/signal_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace {

// A render holds its output, the colour settings file and its directory.
constexpr size_t kSlots = 8;
constexpr size_t kMaxPathLength = 4096;
std::array<std::array<char, kMaxPathLength>, kSlots> registeredPaths{};
std::array<std::atomic<bool>, kSlots> slotInUse{};

sigset_t handledSignals;  // those given to removeRegisteredPathsOn

void removeAndRaise(int signal) {
    removeRegisteredPathsNow();
    // Again, with the default action: held while its handler runs, the
    // signal ends the program as soon as it is let through.
    struct sigaction original {};
    original.sa_handler = SIG_DFL;
    sigemptyset(&original.sa_mask);
    sigaction(signal, &original, nullptr);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, signal);
    raise(signal);
    sigprocmask(SIG_UNBLOCK, &just, nullptr);
}

}  // namespace

void removeRegisteredPathsOn(std::initializer_list<int> signals) {
    sigemptyset(&handledSignals);
    for (int signal : signals) {
        // A signal the program was started to ignore (nohup, a background
        // job of a script) stays ignored: it ends nothing.
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        sigaddset(&handledSignals, signal);
        struct sigaction cleanup {};
        cleanup.sa_handler = removeAndRaise;
        sigemptyset(&cleanup.sa_mask);
        sigaction(signal, &cleanup, nullptr);
    }
}

SignalsHeld::SignalsHeld() { sigprocmask(SIG_BLOCK, &handledSignals, &previous); }

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }

// Registration runs on the main thread only; a handler that interrupts it
// sees a slot in use only once its path is whole.
bool registerForRemoval(const std::string& path) {
    if (path.empty() || path.size() >= kMaxPathLength) return false;
    for (size_t slot = 0; slot < kSlots; ++slot) {
        if (slotInUse[slot].load()) continue;
        std::memcpy(registeredPaths[slot].data(), path.c_str(), path.size() + 1);
        slotInUse[slot].store(true);
        return true;
    }
    return false;
}

void unregisterForRemoval(const std::string& path) {
    for (size_t slot = 0; slot < kSlots; ++slot)
        if (slotInUse[slot].load() && path == registeredPaths[slot].data()) {
            slotInUse[slot].store(false);
            return;
        }
}

void removeRegisteredPathsNow() {
    for (size_t slot = 0; slot < kSlots; ++slot)
        if (slotInUse[slot].load()) unlink(registeredPaths[slot].data());
    for (size_t slot = 0; slot < kSlots; ++slot)
        if (slotInUse[slot].load()) rmdir(registeredPaths[slot].data());
}

RemovedOnSignal::RemovedOnSignal(const std::string& what, std::vector<std::string> toRemove) {
    for (const std::string& path : toRemove) {
        if (!registerForRemoval(path)) {
            for (const std::string& done : paths) unregisterForRemoval(done);
            throw HostFailure(what + ": cannot make sure that " + path + " is removed if the program is stopped");
        }
        paths.push_back(path);
    }
}

RemovedOnSignal::~RemovedOnSignal() {
    for (const std::string& path : paths) unregisterForRemoval(path);
}

}  // namespace brandolis::host
