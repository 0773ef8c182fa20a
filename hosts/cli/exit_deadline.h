// SPDX-License-Identifier: MIT
// A session that is over ends the process in bounded time, whatever a driver
// is waiting for: an audio thread stuck in a poll without a timeout must not
// keep a closed window's process alive.
#pragma once

#include <chrono>

namespace brandolis::host {

// From now on, the process has until deadline to end by itself; after that it
// is ended with exitCode, without running destructors or atexit handlers.
// Anything that must reach the disk is to be done before this is called.
void endProcessAfter(std::chrono::milliseconds deadline, int exitCode);

}  // namespace brandolis::host
