// SPDX-License-Identifier: MIT
// Temporary output files and their rename into place.
#include "hosts/cli/output/pending_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "hosts/cli/signal_cleanup.h"
#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace fs = std::filesystem;

// Output goes to a hidden sibling of the destination and takes the destination's name only in
// commit(). The constructor creates, registers and opens that file; the destructor deletes it
// unless commit() has set committed_. A null stream_ tells both that the stream is already closed.
// Callers write through stream(), then call commit() once, as a second call would find nothing to
// rename.
PendingOutput::PendingOutput(std::string destination) : destination_(std::move(destination)) {
    const fs::path target(destination_);
    std::error_code error;
    if (fs::is_directory(target, error)) throw UsageError("output " + destination_ + ": is a directory");
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (directory / ("." + target.filename().string() + ".partial-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkstemp fills in the X's in place, so it needs a writable, null-terminated copy.
    buffer.push_back('\0');
    const SignalsHeld held;  // until the new file is registered
    const int fd = mkstemp(buffer.data());
    if (fd < 0)
        throw UsageError("output " + destination_ + ": cannot write in " + directory.string() + " (" +
                         std::strerror(errno) + ")");
    temporary_ = buffer.data();
    // A file a signal could leave behind is not begun at all.
    if (!registerForRemoval(temporary_)) {
        close(fd);
        unlink(temporary_.c_str());
        throw HostFailure("output " + destination_ + ": cannot make sure that " + temporary_ +
                          " is removed if the program is stopped");
    }
    // mkstemp makes the file private; give it the mode an ordinary new file gets.
    const mode_t mask = umask(0);
    // umask can only be read by setting it, so the old value goes straight back.
    umask(mask);
    // A mask of 022 gives 0644.
    fchmod(fd, 0666 & ~mask);
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        close(fd);
        // No destructor runs when a constructor throws, so the file is removed here.
        unlink(temporary_.c_str());
        unregisterForRemoval(temporary_);
        throw HostFailure("output " + destination_ + ": cannot open a stream");
    }
}

PendingOutput::~PendingOutput() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (!committed_) unlink(temporary_.c_str());
    unregisterForRemoval(temporary_);
}

void PendingOutput::commit() {
    if (stream_ != nullptr) {
        // fsync comes before the rename, so the destination never names data the disk has not
        // accepted.
        const bool flushed = std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
        const bool closed = std::fclose(stream_) == 0;
        // Cleared before any throw, or the destructor would close the stream twice.
        stream_ = nullptr;
        if (!flushed || !closed)
            throw HostFailure("output " + destination_ + ": writing failed (" + std::strerror(errno) + ")");
    }
    if (std::rename(temporary_.c_str(), destination_.c_str()) != 0)
        throw HostFailure("output " + destination_ + ": cannot move it into place (" + std::strerror(errno) + ")");
    committed_ = true;
    unregisterForRemoval(temporary_);
}

}  // namespace brandolis::host
