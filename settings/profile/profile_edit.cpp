// SPDX-License-Identifier: MIT
// Profile text rewriting: changes one line, or adds one, and nothing else.
#include "settings/profile/profile_edit.h"

#include "settings/profile/profile_encoding.h"
#include "settings/profile/profile_text.h"

namespace brandolis {

namespace {

bool hasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool isTrimmedName(std::string_view s) {
    return !s.empty() && !isProfileBlank(profileCharCode(s.front())) && !isProfileBlank(profileCharCode(s.back()));
}

// text in the text's own kind of characters, one per byte.
template <typename Unit>
std::basic_string<Unit> widened(std::string_view text) {
    std::basic_string<Unit> out;
    for (const char c : text) out += Unit(static_cast<unsigned char>(c));
    return out;
}

template <typename Unit>
std::basic_string<Unit> withValue(std::basic_string_view<Unit> text, size_t start, std::string_view section,
                                  std::string_view key, std::string_view value) {
    using String = std::basic_string<Unit>;
    const ProfileLookup found = lookUpProfileKey(text, section, key);
    const std::basic_string_view<Unit> lineEnd = profileLineEnd(text);
    String result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);

    if (found.keyFound) {
        result.append(text.substr(0, found.valueBegin));
        if (!found.equalsFound) result += Unit('=');
        result.append(widened<Unit>(value));
        result.append(text.substr(found.valueEnd));
        return result;
    }

    String keyLine = widened<Unit>(key);
    keyLine += Unit('=');
    keyLine.append(widened<Unit>(value));

    if (found.sectionFound) {
        result.append(text.substr(0, found.insertAt));
        if (found.insertAfterBreak) {
            result.append(keyLine);
            result.append(lineEnd);
            // A CR before the next line's LF would join the two into one line end.
            if (lineEnd.size() == 1 && lineEnd[0] == '\r' && found.insertAt < text.size() &&
                text[found.insertAt] == '\n') {
                result += Unit('\n');
            }
        } else {
            result.append(lineEnd);
            result.append(keyLine);
        }
        result.append(text.substr(found.insertAt));
        return result;
    }

    result.append(text);
    const bool empty = text.size() == start;
    const bool ended = empty || text.back() == '\n' || text.back() == '\r';
    if (!ended) result.append(lineEnd);
    result += Unit('[');
    result.append(widened<Unit>(section));
    result += Unit(']');
    result.append(lineEnd);
    result.append(keyLine);
    if (ended) result.append(lineEnd);
    return result;
}

}  // namespace

bool profileEntryStorable(std::string_view section, std::string_view key, std::string_view value) {
    if (hasLineBreakOrNul(section) || hasLineBreakOrNul(key) || hasLineBreakOrNul(value)) return false;
    if (!isTrimmedName(section) || section.find(']') != std::string_view::npos) return false;
    if (!isTrimmedName(key) || key.find('=') != std::string_view::npos) return false;
    return key.front() != ';' && key.front() != '[';
}

std::string profileTextWithValue(std::string_view file, std::string_view section, std::string_view key,
                                 std::string_view value) {
    const ProfileEncoding encoding = profileEncodingOf(file);
    if (encoding == ProfileEncoding::bytes) {
        return withValue(file, profileByteOrderMarkLength(file), section, key, value);
    }
    const std::u16string units = profileUnitsOf(file, encoding);
    std::u16string edited = withValue(std::u16string_view(units), 0, section, key, value);
    std::string result(file.substr(0, 2));
    if (file.size() % 2 != 0) {
        // An odd last byte, part of no unit, stays the last byte. The Windows
        // reader takes it for a unit whose other byte lies past the end of the
        // file, so what we wrote must not run into it: the units end with a
        // line end.
        if (edited.empty() || (edited.back() != '\n' && edited.back() != '\r')) {
            edited.append(profileLineEnd(std::u16string_view(edited)));
        }
        appendProfileUnits(result, edited, encoding);
        result += file.back();
        return result;
    }
    appendProfileUnits(result, edited, encoding);
    return result;
}

}  // namespace brandolis
