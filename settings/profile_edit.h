// Rewriting profile-file text with one key set, every other byte kept.
#pragma once

#include <string>
#include <string_view>

namespace brandolis {

// Whether section, key and value can be stored so that a reader finds them
// again: no line breaks anywhere, names non-empty without surrounding blanks,
// no ']' in the section, no '=' in the key, a key not starting with ';' or '['.
bool profileEntryStorable(std::string_view section, std::string_view key, std::string_view value);

// text with key in the first occurrence of section set to value. An existing
// key has its value replaced in place (blanks around '=' stay); a missing key
// gets a line "key=value" right after the section's last key line; a missing
// section is appended as "[section]" and the key line. New lines take the
// text's line end, and a text without a final line end stays without one.
// Expects profileEntryStorable(section, key, value).
std::string profileTextWithValue(std::string_view text, std::string_view section,
                                 std::string_view key, std::string_view value);

}  // namespace brandolis
