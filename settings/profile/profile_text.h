// SPDX-License-Identifier: MIT
// Finding a section's key in profile-file text, without touching any file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brandolis {

// A character of profile text (a byte, or a UTF-16 unit) as a number.
inline char32_t profileCharCode(char c) { return static_cast<unsigned char>(c); }
inline char32_t profileCharCode(char16_t c) { return c; }

// The blanks that surround names and values: space, tab, \v, \f and 0x1A.
inline bool isProfileBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A; }

// Where a lookup landed in the text. Offsets count characters of the text
// given (bytes, or UTF-16 units).
struct ProfileLookup {
    bool sectionFound;      // a header of the section exists
    bool keyFound;          // the key exists in the section's first occurrence
    bool equalsFound;       // the key's line has an '='; without one its value is empty
    size_t valueBegin;      // the key's value as it counts: [valueBegin, valueEnd); for a
    size_t valueEnd;        // line without '=', both are the end of the key's name
    size_t insertAt;        // start of the line after the section's last key line (or its header)
    bool insertAfterBreak;  // false when that line is the last one and has no line end
};

// Looks key up in the first occurrence of section, reading the text the way
// the Windows reader does:
// - a line ends at LF, CR or CRLF; the last one may have no line end;
// - blanks (space, tab, \v, \f and 0x1A) around names and values are ignored;
// - a line whose first non-blank character is ';' is a comment;
// - a line starting with '[' that holds a later ']' is a section header whose
//   name runs to the last ']' of the line; a '[' without a ']' is no header;
// - any other line is a key: the name is what comes before the first '=',
//   the value what follows it; a line without '=' is a key with an empty value;
// - a NUL ends a name or a value (but not the line);
// - names compare case-insensitively (ASCII); keys before the first header
//   belong to no section; the first key of a name and the first section of a
//   name win.
// The byte version skips a UTF-8 byte-order mark at the start.
ProfileLookup lookUpProfileKey(std::string_view text, std::string_view section, std::string_view key);
ProfileLookup lookUpProfileKey(std::u16string_view text, std::string_view section, std::string_view key);

// The line end a new line in this text should use: that of its first line
// (LF when it has none).
std::string_view profileLineEnd(std::string_view text);
std::u16string_view profileLineEnd(std::u16string_view text);

// The number of bytes of UTF-8 byte-order mark at the start of the text (0 or 3).
size_t profileByteOrderMarkLength(std::string_view text);

}  // namespace brandolis
