// SPDX-License-Identifier: MIT
// The profile-file line scanner behind both reading and rewriting, for byte
// text and UTF-16 text alike.
#include "settings/profile/profile_text.h"

namespace brandolis {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

template <typename Unit>
bool isBlank(Unit c) {
    return isProfileBlank(profileCharCode(c));
}

char32_t lowerAscii(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

template <typename Unit>
bool sameName(std::basic_string_view<Unit> a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(profileCharCode(a[i])) != lowerAscii(profileCharCode(b[i]))) return false;
    }
    return true;
}

// A name or value in [begin, end): blanks dropped at both ends, then cut at
// the first NUL (so blanks before a NUL stay part of it).
template <typename Unit>
void trimToField(std::basic_string_view<Unit> text, size_t& begin, size_t& end) {
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    for (size_t at = begin; at < end; ++at) {
        if (text[at] == 0) {
            end = at;
            break;
        }
    }
}

// One line: its content [begin, end) without the line end, and where the
// next line starts.
struct Line {
    size_t begin;
    size_t end;
    size_t next;
    bool ended;
};

template <typename Unit>
Line lineAt(std::basic_string_view<Unit> text, size_t begin) {
    size_t end = begin;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    if (end == text.size()) return {begin, end, end, false};
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    return {begin, end, end + (crlf ? 2 : 1), true};
}

template <typename Unit>
size_t find(std::basic_string_view<Unit> text, char c, size_t begin, size_t end) {
    for (size_t at = begin; at < end; ++at) {
        if (text[at] == Unit(c)) return at;
    }
    return end;
}

template <typename Unit>
ProfileLookup lookUp(std::basic_string_view<Unit> text, size_t start, std::string_view section, std::string_view key) {
    ProfileLookup result{false, false, false, 0, 0, 0, true};
    bool inSection = false;
    for (size_t at = start; at < text.size();) {
        const Line line = lineAt(text, at);
        at = line.next;
        size_t begin = line.begin;
        while (begin < line.end && isBlank(text[begin])) ++begin;
        if (begin == line.end || text[begin] == ';') continue;

        if (text[begin] == '[') {
            size_t close = line.end;
            while (close > begin + 1 && text[close - 1] != ']') --close;
            if (close > begin + 1) {
                // Everything after the first section ends its scope.
                if (inSection) break;
                size_t nameBegin = begin + 1;
                size_t nameEnd = close - 1;
                trimToField(text, nameBegin, nameEnd);
                if (sameName(text.substr(nameBegin, nameEnd - nameBegin), section)) {
                    inSection = true;
                    result.sectionFound = true;
                    result.insertAt = line.next;
                    result.insertAfterBreak = line.ended;
                }
                continue;
            }
        }
        if (!inSection) continue;

        const size_t equals = find(text, '=', begin, line.end);
        // New keys go after the last line with an '=': a line without one
        // is more likely a stray note than a setting.
        if (equals < line.end) {
            result.insertAt = line.next;
            result.insertAfterBreak = line.ended;
        }
        size_t nameBegin = begin;
        size_t nameEnd = equals;
        trimToField(text, nameBegin, nameEnd);
        if (!sameName(text.substr(nameBegin, nameEnd - nameBegin), key)) continue;

        result.keyFound = true;
        result.equalsFound = equals < line.end;
        if (result.equalsFound) {
            size_t valueBegin = equals + 1;
            size_t valueEnd = line.end;
            trimToField(text, valueBegin, valueEnd);
            // An all-blank value trims to nothing where it starts, so a new
            // value goes right after the '=' and its blanks.
            result.valueBegin = valueBegin;
            result.valueEnd = valueEnd;
        } else {
            result.valueBegin = result.valueEnd = nameEnd;
        }
        return result;
    }
    return result;
}

template <typename Unit>
std::basic_string_view<Unit> lineEndOf(std::basic_string_view<Unit> text) {
    static constexpr Unit ends[] = {'\r', '\n', 0};
    const Line first = lineAt(text, 0);
    if (!first.ended) return {ends + 1, 1};
    return {ends + (text[first.end] == '\n' ? 1 : 0), first.next - first.end};
}

}  // namespace

size_t profileByteOrderMarkLength(std::string_view text) {
    return text.starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
}

std::string_view profileLineEnd(std::string_view text) {
    return lineEndOf(text.substr(profileByteOrderMarkLength(text)));
}

std::u16string_view profileLineEnd(std::u16string_view text) { return lineEndOf(text); }

ProfileLookup lookUpProfileKey(std::string_view text, std::string_view section, std::string_view key) {
    return lookUp(text, profileByteOrderMarkLength(text), section, key);
}

ProfileLookup lookUpProfileKey(std::u16string_view text, std::string_view section, std::string_view key) {
    return lookUp(text, 0, section, key);
}

}  // namespace brandolis
