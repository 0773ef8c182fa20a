// SPDX-License-Identifier: MIT
// Whole-file reads that cannot hang on a FIFO or wander into a directory.
#include "settings/profile/file_read_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace brandolis {

namespace {

// Reads until end of file, but never past the limit: the file may grow while
// it is read.
bool readAll(int fd, std::string& bytes) {
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (bytes.size() + size_t(got) > settingsFileLimit) return false;
        bytes.append(buffer, size_t(got));
    }
}

}  // namespace

FileRead readSettingsFile(const char* path, bool followLinks) {
    FileRead result{FileRead::unusable, {}, 0, 0, 0};
    // O_NONBLOCK so that opening a FIFO without a writer returns at once.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(path, flags);
    if (fd < 0) {
        if (errno == ENOENT) result.status = FileRead::absent;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && size_t(info.st_size) <= settingsFileLimit) {
        result.bytes.reserve(size_t(info.st_size));
        if (readAll(fd, result.bytes)) {
            result.status = FileRead::read;
            result.mode = info.st_mode & 07777;
            result.owner = info.st_uid;
            result.group = info.st_gid;
        }
    }
    ::close(fd);
    if (result.status != FileRead::read) result.bytes.clear();
    return result;
}

}  // namespace brandolis
