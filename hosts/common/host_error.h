// SPDX-License-Identifier: MIT
// The two ways a host command fails: the user asked for something wrong, or the
// work itself went wrong.
#pragma once

#include <stdexcept>
#include <string>

namespace brandolis::host {

// Bad arguments, missing or unreadable input, a file that is not a module.
// Exits with code 2 and leaves nothing on disk.
struct UsageError : std::runtime_error {
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// Failure while doing work that the arguments allowed: a full disk, a window
// system that refuses a window. Exits with code 1.
struct HostFailure : std::runtime_error {
    explicit HostFailure(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace brandolis::host
