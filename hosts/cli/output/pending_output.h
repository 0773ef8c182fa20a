// SPDX-License-Identifier: MIT
// An output file that appears only when it is complete: written under a
// temporary name beside its destination and renamed at the end, removed if the
// work fails or a signal ends it (signal_cleanup.h).
#pragma once

#include <cstdio>
#include <string>

namespace brandolis::host {

class PendingOutput {
public:
    // Creates the temporary file in destination's directory and registers it
    // for removal on signals; a UsageError when that directory cannot take it,
    // a HostFailure (and no file) when it cannot be registered.
    explicit PendingOutput(std::string destination);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    FILE* stream() const { return stream_; }
    const std::string& temporaryPath() const { return temporary_; }
    const std::string& destination() const { return destination_; }

    // Flushes, closes and renames into place; a HostFailure when any of it fails.
    void commit();

private:
    std::string destination_;
    std::string temporary_;
    FILE* stream_ = nullptr;
    bool committed_ = false;
};

}  // namespace brandolis::host
