// SPDX-License-Identifier: MIT
// Files and directories of the program's own that must not outlive it, even
// when a signal ends it.
#pragma once

#include <signal.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace brandolis::host {

// From now on each of signals ends the program as the signal would (its
// default action, so the exit status tells which), but first removes every
// path registered below. A signal ignored when the program started stays
// ignored.
void removeRegisteredPathsOn(std::initializer_list<int> signals);

// Registers path (a file, or a directory that holds only registered files) for
// removal on those signals; false when the fixed table a signal handler reads
// is full or the path too long for it.
bool registerForRemoval(const std::string& path);
void unregisterForRemoval(const std::string& path);

// Removes every registered path now: the files first, then the directories.
// Safe in a signal handler, which is what it is for.
void removeRegisteredPathsNow();

// Holds back the signals given to removeRegisteredPathsOn while it lives, so
// that a path can be made and registered with no moment between the two.
struct SignalsHeld {
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

    sigset_t previous;
};

// Keeps paths registered for as long as it lives: a HostFailure, naming what,
// when any of them cannot be.
struct RemovedOnSignal {
    RemovedOnSignal(const std::string& what, std::vector<std::string> paths);
    ~RemovedOnSignal();
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

    std::vector<std::string> paths;
};

}  // namespace brandolis::host
