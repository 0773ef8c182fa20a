// Finding a section's key in profile-file text, without touching any file.
#pragma once

#include <cstddef>
#include <string_view>

namespace brandolis {

// Where a lookup landed in the text. Offsets are byte offsets into the text.
struct ProfileLookup {
    bool sectionFound;  // a header of the section exists
    bool keyFound;      // the key exists in the section's first occurrence
    size_t valueBegin;  // the key's value without surrounding blanks: [valueBegin, valueEnd)
    size_t valueEnd;
    size_t insertAt;        // start of the line after the section's last key line (or its header)
    bool insertAfterBreak;  // false when that line is the last one and has no line end
};

// Looks key up in the first occurrence of section. The text is read the way
// profile files are: an optional UTF-8 byte-order mark, lines ended by LF or
// CRLF (the last one possibly unended), blanks (space, tab) around names and
// values ignored, lines starting with ';' are comments, "[name]" starts a
// section, "name=value" is a key; names compare case-insensitively (ASCII);
// keys before the first header belong to no section; the first key of a name
// wins. Only the first section of a name counts.
ProfileLookup lookUpProfileKey(std::string_view text, std::string_view section,
                               std::string_view key);

// The line end a new line in this text should use: that of its first line.
std::string_view profileLineEnd(std::string_view text);

// The number of bytes of byte-order mark at the start of the text (0 or 3).
size_t profileByteOrderMarkLength(std::string_view text);

}  // namespace brandolis
