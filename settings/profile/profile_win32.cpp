// SPDX-License-Identifier: MIT
// The profile-file operations on Windows: the system's own profile API.
#include "settings/profile/profile.h"

#include <windows.h>

namespace brandolis {

uint32_t profileReadInt(const char* section, const char* key, int32_t defaultValue, const char* path) {
    return uint32_t(GetPrivateProfileIntA(section, key, defaultValue, path));
}

void profileWriteString(const char* section, const char* key, const char* text, const char* path) {
    // A failed write is not noticed: the next load finds the bad value again.
    WritePrivateProfileStringA(section, key, text, path);
}

}  // namespace brandolis
