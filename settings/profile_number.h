// Turning a stored profile value into the integer a profile reader returns.
#pragma once

#include <cstdint>
#include <string_view>

namespace brandolis {

// What profileReadInt returns for a value whose magnitude needs more than 32 bits.
inline constexpr uint32_t profileNumberOutOfRange = 0xFFFFFFFFu;

// The integer a stored value (already stripped of surrounding blanks) stands
// for, taken unsigned: one pair of matching quotes ("..." or '...') is removed;
// nothing left gives defaultValue; then an optional sign, an optional base
// prefix (0x, 0b, 0o) and the digits up to the first character that is not one
// of them. No digits give 0; a negative number wraps modulo 2^32.
uint32_t profileNumber(std::string_view value, int32_t defaultValue);

// The integer stored under key in the first occurrence of section in a whole
// profile file's text (see lookUpProfileKey), or defaultValue, taken unsigned,
// when there is no such key.
uint32_t profileTextReadInt(std::string_view text, std::string_view section, std::string_view key,
                            int32_t defaultValue);

}  // namespace brandolis
