// SPDX-License-Identifier: MIT
// Reading a settings file whole, refusing anything but a regular file.
#pragma once

#include <sys/types.h>

#include <string>

namespace brandolis {

// What a read found at a path.
struct FileRead {
    enum Status { absent, read, unusable } status;
    std::string bytes;  // the whole file when status is read
    mode_t mode;        // permission bits, owner and group of the file read
    uid_t owner;
    gid_t group;
};

// Files larger than this are not settings files; they are left alone.
inline constexpr size_t settingsFileLimit = 16u << 20;

// Reads the file at path. absent: nothing exists there; unusable: something
// exists but is not a readable regular file of at most settingsFileLimit
// bytes (a directory, FIFO or device is never read from, and opening one does
// not block). With followLinks false a symbolic link at path is unusable.
FileRead readSettingsFile(const char* path, bool followLinks);

}  // namespace brandolis
