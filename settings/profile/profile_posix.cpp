// SPDX-License-Identifier: MIT
// The profile-file operations on POSIX systems: our own reader and writer,
// giving the same integers as the Windows ones and changing only one line.
#include "settings/profile/profile.h"

#include <fcntl.h>
#include <unistd.h>

#include "settings/profile/file_read_posix.h"
#include "settings/profile/file_replace_posix.h"
#include "settings/profile/profile_edit.h"
#include "settings/profile/profile_number.h"

namespace brandolis {

uint32_t profileReadInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
    if (section == nullptr || key == nullptr || path == nullptr) return uint32_t(defaultValue);
    try {
        const FileRead file = readSettingsFile(path, true);
        if (file.status != FileRead::read) return uint32_t(defaultValue);
        return profileTextReadInt(file.bytes, section, key, defaultValue);
    } catch (...) {
        // Out of memory: as if there were no file.
        return uint32_t(defaultValue);
    }
}

void profileWriteString(const char* section, const char* key, const char* text, const char* path) {
    if (section == nullptr || key == nullptr || text == nullptr || path == nullptr || *path == '\0') {
        return;
    }
    if (!profileEntryStorable(section, key, text)) return;
    try {
        std::string target;
        if (!resolveFinalLinks(path, target)) return;
        const FileRead file = readSettingsFile(target.c_str(), false);
        if (file.status == FileRead::unusable) return;
        const bool exists = file.status == FileRead::read;
        // A file made read-only stays as it is, although its directory would
        // let us replace it.
        if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return;

        const std::string updated = profileTextWithValue(file.bytes, section, key, text);
        if (exists && updated == file.bytes) return;
        const FileOwnership ownership{file.mode, file.owner, file.group};
        (void)replaceFile(target, updated, exists ? &ownership : nullptr);
    } catch (...) {
        // Out of memory: the file stays as it was.
    }
}

}  // namespace brandolis
