// The profile-file line scanner behind both reading and rewriting.
#include "settings/profile_text.h"

namespace brandolis {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// [begin, end) with blanks trimmed from both sides.
void trim(std::string_view text, size_t& begin, size_t& end) {
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

// One line: its content [begin, end) without the line end, and where the
// next line starts.
struct Line {
    size_t begin;
    size_t end;
    size_t next;
    bool ended;
};

Line lineAt(std::string_view text, size_t begin) {
    const size_t lf = text.find('\n', begin);
    if (lf == std::string_view::npos) {
        // A last line that ends in a carriage return reads as if its line feed
        // were there too: a writer that adds a line after it completes that
        // line end, and the line must mean the same before and after.
        const size_t end = text.size() > begin && text.back() == '\r' ? text.size() - 1 : text.size();
        return {begin, end, text.size(), false};
    }
    const size_t end = lf > begin && text[lf - 1] == '\r' ? lf - 1 : lf;
    return {begin, end, lf + 1, true};
}

}  // namespace

size_t profileByteOrderMarkLength(std::string_view text) {
    return text.starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
}

std::string_view profileLineEnd(std::string_view text) {
    const size_t lf = text.find('\n');
    return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

ProfileLookup lookUpProfileKey(std::string_view text, std::string_view section,
                               std::string_view key) {
    ProfileLookup result{false, false, 0, 0, 0, true};
    bool inSection = false;
    for (size_t at = profileByteOrderMarkLength(text); at < text.size();) {
        const Line line = lineAt(text, at);
        at = line.next;
        size_t begin = line.begin;
        size_t end = line.end;
        trim(text, begin, end);
        if (begin == end || text[begin] == ';') continue;

        if (text[begin] == '[') {
            // Everything after the first section ends its scope.
            if (inSection) break;
            size_t nameEnd = text.find(']', begin + 1);
            if (nameEnd == std::string_view::npos || nameEnd > end) nameEnd = end;
            size_t nameBegin = begin + 1;
            trim(text, nameBegin, nameEnd);
            if (sameName(text.substr(nameBegin, nameEnd - nameBegin), section)) {
                inSection = true;
                result.sectionFound = true;
                result.insertAt = line.next;
                result.insertAfterBreak = line.ended;
            }
            continue;
        }

        const size_t equals = text.find('=', begin);
        if (!inSection || equals == std::string_view::npos || equals >= end) continue;
        result.insertAt = line.next;
        result.insertAfterBreak = line.ended;
        size_t nameBegin = begin;
        size_t nameEnd = equals;
        trim(text, nameBegin, nameEnd);
        if (sameName(text.substr(nameBegin, nameEnd - nameBegin), key)) {
            size_t valueBegin = equals + 1;
            size_t valueEnd = line.end;
            // An all-blank value trims to the line's end, so a new value
            // goes after the blanks.
            trim(text, valueBegin, valueEnd);
            result.keyFound = true;
            result.valueBegin = valueBegin;
            result.valueEnd = valueEnd;
            return result;
        }
    }
    return result;
}

}  // namespace brandolis
