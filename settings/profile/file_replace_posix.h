// SPDX-License-Identifier: MIT
// Replacing a file's contents atomically, through symbolic links.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace brandolis {

// The file a path finally names: symbolic links at the last component are
// followed (relative ones from the link's own directory) until something
// else, or nothing, is found there. False for a link chain that is too long,
// loops or cannot be read.
bool resolveFinalLinks(const char* path, std::string& target);

// The permission bits, owner and group the replacement file gets.
struct FileOwnership {
    mode_t mode;
    uid_t owner;
    gid_t group;
};

// Puts bytes at target, which names no symbolic link: a new file in the same
// directory is written, synced and renamed over target, and the directory
// synced. With ownership null the new file gets the usual mode for new files
// (0666 less the umask); otherwise it takes the given bits and, where
// permitted, owner and group. On any failure target is left as it was, the
// new file is removed and false is returned.
bool replaceFile(const std::string& target, std::string_view bytes, const FileOwnership* ownership);

}  // namespace brandolis
