// An output file that appears only when it is complete: written under a
// temporary name beside its destination and renamed at the end, removed if the
// work fails or is interrupted.
#pragma once

#include <cstdio>
#include <string>

namespace brandolis::host {

class PendingOutput {
public:
    // Creates the temporary file in destination's directory; a UsageError when
    // that directory cannot take it.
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

// Removes every temporary output still pending; safe to call from a signal
// handler, which is what it is for.
void removePendingOutputsNow();

}  // namespace brandolis::host
