// SPDX-License-Identifier: MIT
// Atomic file replacement: write a sibling, sync, rename over the original.
#include "settings/profile/file_replace_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace brandolis {

namespace {

// Links deeper than this are treated as a loop, as the kernel does.
constexpr int linkHopLimit = 40;

// The directory part of a path, with its final '/', or "" for a bare name.
std::string directoryPrefix(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool readLink(const std::string& path, size_t sizeHint, std::string& link) {
    std::string buffer(sizeHint + 1 > 256 ? sizeHint + 1 : 256, '\0');
    for (;;) {
        const ssize_t got = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (got < 0) return false;
        if (size_t(got) < buffer.size()) {
            link.assign(buffer.data(), size_t(got));
            return !link.empty();
        }
        // Possibly cut short: the link changed since lstat. Try a larger buffer.
        if (buffer.size() > (1u << 16)) return false;
        buffer.resize(buffer.size() * 2);
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(size_t(put));
    }
    return true;
}

// A name for the new file beside target: hidden, recognisable, unlikely to
// be taken; O_EXCL settles the rest.
std::string temporaryName(const std::string& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long long mix = (unsigned long long)now.tv_nsec * 2654435761ull ^ (unsigned long long)now.tv_sec ^
                                   (++counter * 40503ull + attempt);
    const std::string prefix = directoryPrefix(target);
    // Keep well inside the 255-byte name limit however long the name is.
    const std::string base = target.substr(prefix.size(), 64);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%08llx.tmp", (long)::getpid(), mix & 0xFFFFFFFFull);
    return prefix + "." + base + suffix;
}

int createTemporary(const std::string& target, std::string& name) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName(target, attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool ownerCannotBeKept(int error) { return error == EPERM || error == EINVAL || error == EOPNOTSUPP; }

bool fillTemporary(int fd, std::string_view bytes, const FileOwnership* ownership) {
    if (ownership != nullptr) {
        // Not permitted for a file someone else owns unless we are root (nor
        // for an owner this user namespace cannot name, nor on file systems
        // without owners); the new file is then ours, but keeps the bits. Any
        // other failure is the file system's, and the original stays.
        // Changing the owner clears set-id bits, so the bits come after it.
        if (::fchown(fd, ownership->owner, ownership->group) != 0 && !ownerCannotBeKept(errno)) return false;
        if (::fchmod(fd, ownership->mode) != 0) return false;
    }
    return writeAll(fd, bytes) && ::fsync(fd) == 0;
}

void syncDirectory(const std::string& target) {
    const std::string prefix = directoryPrefix(target);
    const int fd = ::open(prefix.empty() ? "." : prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

bool resolveFinalLinks(const char* path, std::string& target) {
    target = path;
    for (int hop = 0; hop <= linkHopLimit; ++hop) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0) return errno == ENOENT;
        if (!S_ISLNK(info.st_mode)) return true;
        std::string link;
        if (!readLink(target, size_t(info.st_size), link)) return false;
        target = link.front() == '/' ? link : directoryPrefix(target) + link;
    }
    return false;
}

bool replaceFile(const std::string& target, std::string_view bytes, const FileOwnership* ownership) {
    std::string name;
    const int fd = createTemporary(target, name);
    if (fd < 0) return false;
    const bool filled = fillTemporary(fd, bytes, ownership);
    const bool closed = ::close(fd) == 0;
    if (!filled || !closed || ::rename(name.c_str(), target.c_str()) != 0) {
        ::unlink(name.c_str());
        return false;
    }
    syncDirectory(target);
    return true;
}

}  // namespace brandolis
