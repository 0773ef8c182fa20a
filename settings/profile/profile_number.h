// SPDX-License-Identifier: MIT
// Turning a stored profile value into the integer a profile reader returns.
#pragma once

#include <cstdint>
#include <string_view>

namespace brandolis {

// What profileReadInt returns for a value whose magnitude needs more than 32 bits.
inline constexpr uint32_t profileNumberOutOfRange = 0xFFFFFFFFu;

// The most characters of a value the Windows reader looks at: it reads values
// through a buffer of 30 characters, the last for the terminating NUL.
inline constexpr size_t profileValueLimit = 29;

// The integer a stored value (already trimmed as lookUpProfileKey trims it)
// stands for, taken unsigned, as the Windows reader reads it:
// - a value starting and ending with the same quote (" or ') loses the
//   opening quote, then at most profileValueLimit characters are kept, and the
//   last of those is dropped when the value was short enough for its closing
//   quote to fit;
// - any other value keeps its first profileValueLimit characters;
// - nothing left gives defaultValue;
// - then any characters up to 0x20 are skipped, an optional sign, an optional
//   base prefix (only lower-case 0x, 0o, 0b) and the digits up to the first
//   character that is not one of them. No digits give 0; a negative number
//   wraps modulo 2^32.
uint32_t profileNumber(std::string_view value, int32_t defaultValue);
uint32_t profileNumber(std::u16string_view value, int32_t defaultValue);

// The integer stored under key in the first occurrence of section in a whole
// profile file's bytes (UTF-16 with a byte-order mark, or bytes; see
// lookUpProfileKey), or defaultValue, taken unsigned, when there is no such key.
uint32_t profileTextReadInt(std::string_view file, std::string_view section, std::string_view key,
                            int32_t defaultValue);

}  // namespace brandolis
