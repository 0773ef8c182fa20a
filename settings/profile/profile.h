// SPDX-License-Identifier: MIT
// The two profile-file operations the module uses: read one integer, write one string.
#pragma once

#include <cstdint>

namespace brandolis {

// The integer stored under key in section of the profile file at path, taken
// unsigned; defaultValue (also taken unsigned) when the file, the section or
// the key is missing or the value is empty. For a number whose magnitude needs
// more than 32 bits our POSIX reader returns 0xFFFFFFFF, which no caller
// accepts as in range; the Windows reader wraps it modulo 2^32.
uint32_t profileReadInt(const char* section, const char* key, int32_t defaultValue, const char* path);

// Sets key in section of the profile file at path to text, creating the key,
// the section or the file as needed. Failure is silent: the file is then left
// as it was.
void profileWriteString(const char* section, const char* key, const char* text, const char* path);

}  // namespace brandolis
