// Profile text rewriting: changes one line, or adds one, and nothing else.
#include "settings/profile_edit.h"

#include "settings/profile_text.h"

namespace brandolis {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool isTrimmedName(std::string_view s) {
    return !s.empty() && !isBlank(s.front()) && !isBlank(s.back());
}

}  // namespace

bool profileEntryStorable(std::string_view section, std::string_view key, std::string_view value) {
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) return false;
    if (!isTrimmedName(section) || section.find(']') != std::string_view::npos) return false;
    if (!isTrimmedName(key) || key.find('=') != std::string_view::npos) return false;
    return key.front() != ';' && key.front() != '[';
}

std::string profileTextWithValue(std::string_view text, std::string_view section,
                                 std::string_view key, std::string_view value) {
    const ProfileLookup found = lookUpProfileKey(text, section, key);
    const std::string_view lineEnd = profileLineEnd(text);
    // What ends an unended last line before a line goes after it: a line
    // feed alone where it already ends in a carriage return, which the reader
    // takes as its line end.
    const std::string_view completion = !text.empty() && text.back() == '\r' ? "\n" : lineEnd;
    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);

    if (found.keyFound) {
        result.append(text.substr(0, found.valueBegin));
        result.append(value);
        result.append(text.substr(found.valueEnd));
        return result;
    }

    std::string keyLine(key);
    keyLine += '=';
    keyLine.append(value);

    if (found.sectionFound) {
        result.append(text.substr(0, found.insertAt));
        if (found.insertAfterBreak) {
            result.append(keyLine);
            result.append(lineEnd);
        } else {
            result.append(completion);
            result.append(keyLine);
        }
        result.append(text.substr(found.insertAt));
        return result;
    }

    result.append(text);
    const bool empty = text.size() == profileByteOrderMarkLength(text);
    const bool ended = empty || text.back() == '\n';
    if (!ended) result.append(completion);
    result += '[';
    result.append(section);
    result += ']';
    result.append(lineEnd);
    result.append(keyLine);
    if (ended) result.append(lineEnd);
    return result;
}

}  // namespace brandolis
