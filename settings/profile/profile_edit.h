// SPDX-License-Identifier: MIT
// Rewriting profile-file text with one key set, every other byte kept.
#pragma once

#include <string>
#include <string_view>

namespace brandolis {

// Whether section, key and value can be stored so that a reader finds them
// again: no line breaks or NULs anywhere, names non-empty without surrounding
// blanks, no ']' in the section, no '=' in the key, a key not starting with
// ';' or '['.
bool profileEntryStorable(std::string_view section, std::string_view key, std::string_view value);

// The file's bytes with key in the first occurrence of section set to value,
// found as lookUpProfileKey finds it. An existing key has its value replaced
// in place (blanks around '=' stay), and a key line without '=' gets "=value"
// after its name; a missing key gets a line "key=value" right after the
// section's last key line; a missing section is appended as "[section]" and
// the key line. New lines take the text's line end, and a text without a
// final line end stays without one. A UTF-16 file stays UTF-16 in its byte
// order, with its byte-order mark (the value's bytes become one unit each); an
// odd last byte stays the last byte, after a line end.
// Expects profileEntryStorable(section, key, value).
std::string profileTextWithValue(std::string_view file, std::string_view section, std::string_view key,
                                 std::string_view value);

}  // namespace brandolis
