// SPDX-License-Identifier: MIT
// Fuzzes loadSettings on settings files of arbitrary bytes. Whatever the file
// holds, a load must not crash, and afterwards the file must be the original
// with at most the lines of our three keys set to "0" and lines for missing
// keys or a missing section added; a second load must find valid values and
// change nothing; no temporary file may be left beside it.
//
// Input: one byte of flags (bit 0: load through a symbolic link to the file),
// then the file's bytes.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "settings/colour_settings.h"

namespace {

using namespace brandolis;
using brandolis::fuzzing::FuzzInput;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "settings fuzz: %s\n", what);
    std::abort();
}

// One scratch directory for the whole run, removed at exit. Never destroyed
// itself, so that the exit handler can still read its name.
const std::string& scratchDirectory() {
    static const std::string* dir = [] {
        const char* base = std::getenv("TMPDIR");
        auto* pattern = new std::string(std::string(base && *base ? base : "/tmp") + "/brandolis-settings-fuzz-XXXXXX");
        if (::mkdtemp(pattern->data()) == nullptr) fail("cannot make a scratch directory");
        std::atexit([] {
            const std::string& d = scratchDirectory();
            std::remove((d + "/link.ini").c_str());
            std::remove((d + "/settings.ini").c_str());
            ::rmdir(d.c_str());
        });
        return pattern;
    }();
    return *dir;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("the settings file is gone");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) fail("cannot write the settings file");
}

std::vector<std::string> directoryEntries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) fail("cannot list the scratch directory");
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return names;
}

// The text as lines: content without its line end, and the end ("\n",
// "\r\n", "\r", or "" for a last line without one), as the reader takes them.
struct Line {
    std::string_view content, end;
    bool operator==(const Line&) const = default;
};

std::vector<Line> linesOf(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const size_t cut = text.find_first_of("\r\n");
        if (cut == std::string_view::npos) {
            lines.push_back({text, {}});
            break;
        }
        const size_t next = text.compare(cut, 2, "\r\n") == 0 ? cut + 2 : cut + 1;
        lines.push_back({text.substr(0, cut), text.substr(cut, next - cut)});
        text.remove_prefix(next);
    }
    return lines;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1A; }

// [begin, end) as the reader takes a name or value: blanks dropped at both
// ends, then cut at a NUL.
void field(std::string_view line, size_t& begin, size_t& end) {
    while (begin < end && blank(line[begin])) ++begin;
    while (end > begin && blank(line[end - 1])) --end;
    const size_t nul = line.substr(begin, end - begin).find('\0');
    if (nul != std::string_view::npos) end = begin + nul;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

constexpr std::string_view keys[] = {"Red(0-255)", "Green(0-255)", "Blue(0-255)"};
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Whether `after` is `before`, a line of one of our keys, with its value set
// to "0": everything else on the line (blanks around '=', trailing blanks,
// what follows a NUL) kept. A key line without '=' gets "=0" after its name.
bool isKeyRewrittenToZero(std::string_view before, std::string_view after) {
    const size_t equals = std::min(before.find('='), before.size());
    size_t nameBegin = 0, nameEnd = equals;
    while (nameBegin < nameEnd && blank(before[nameBegin])) ++nameBegin;
    if (nameBegin < nameEnd && (before[nameBegin] == ';' || before[nameBegin] == '[')) return false;
    field(before, nameBegin, nameEnd);
    const std::string_view name = before.substr(nameBegin, nameEnd - nameBegin);
    bool ours = false;
    for (std::string_view key : keys) ours |= sameNameIgnoringCase(name, key);
    if (!ours) return false;
    if (equals == before.size()) {
        return after == std::string(before.substr(0, nameEnd)) + "=0" + std::string(before.substr(nameEnd));
    }
    size_t valueBegin = equals + 1, valueEnd = before.size();
    field(before, valueBegin, valueEnd);
    const std::string expected = std::string(before.substr(0, valueBegin)) + "0" + std::string(before.substr(valueEnd));
    return after == expected;
}

// A UTF-16 file as bytes the line checks can read: units below 0x80 as
// themselves, every other unit (and an odd last byte) as 0x80 and four hex
// digits, which hold no line end, blank or NUL.
std::string narrowed(std::string_view file) {
    const bool little = file.starts_with("\xFF\xFE"), big = file.starts_with("\xFE\xFF");
    if (!little && !big) return std::string(file);
    std::string out;
    char hex[8];
    for (size_t at = 2; at + 1 < file.size(); at += 2) {
        const unsigned first = static_cast<unsigned char>(file[at]);
        const unsigned second = static_cast<unsigned char>(file[at + 1]);
        const unsigned unit = big ? first << 8 | second : second << 8 | first;
        if (unit < 0x80) {
            out += char(unit);
        } else {
            std::snprintf(hex, sizeof hex, "%04X", unit);
            out += '\x80';
            out += hex;
        }
    }
    // An odd last byte belongs to no unit and must stay the last byte.
    if (file.size() % 2 != 0) {
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(file.back()));
        return std::string(file.substr(0, 2)) + out + "\x80odd" + hex;
    }
    return std::string(file.substr(0, 2)) + out;
}

// A line the module may add: one of our keys set to 0, or our section's header.
bool isAddedLine(std::string_view content) {
    if (content == "[Brandolis]") return true;
    for (std::string_view key : keys) {
        if (content == std::string(key) + "=0") return true;
    }
    return false;
}

// Whether `after` is `before` changed only as a load may change it.
bool onlyOurLinesChanged(std::string_view before, std::string_view after) {
    const bool utf16 = before.starts_with("\xFF\xFE") || before.starts_with("\xFE\xFF");
    if (utf16) {
        // A UTF-16 file stays UTF-16, in its own byte order.
        if (!after.starts_with(before.substr(0, 2))) return false;
        before.remove_prefix(2);
        after.remove_prefix(2);
    }
    // An odd last byte of a UTF-16 file stays the last byte.
    const size_t odd = utf16 ? before.find("\x80odd") : std::string_view::npos;
    if (odd != std::string_view::npos) {
        if (!after.ends_with(before.substr(odd))) return false;
        after.remove_suffix(before.size() - odd);
        before.remove_suffix(before.size() - odd);
    }
    const std::vector<Line> old = linesOf(before), now = linesOf(after);
    size_t i = 0;
    for (size_t j = 0; j < now.size(); ++j) {
        if (i < old.size()) {
            const Line& o = old[i];
            const Line& n = now[j];
            // The last line may gain a line end when a line is added after it.
            const bool lastUnended = i + 1 == old.size() && o.end.empty();
            const bool endKept = n.end == o.end || lastUnended;
            if (endKept && (n.content == o.content || isKeyRewrittenToZero(o.content, n.content))) {
                ++i;
                continue;
            }
            // A file of nothing but a byte-order mark gets the section right after it.
            if (lastUnended && o.end.empty() && o.content == byteOrderMark && n.content.starts_with(byteOrderMark) &&
                isAddedLine(n.content.substr(byteOrderMark.size()))) {
                ++i;
                continue;
            }
        }
        if (!isAddedLine(now[j].content)) return false;
    }
    return i == old.size();
}

void checkDerivedValues(const ColourSettings& c) {
    if (c.red > 255 || c.green > 255 || c.blue > 255) fail("a setting above 255 survived a load");
    const uint32_t peak = std::max({c.red, c.green, c.blue});
    if (peak == 0) {
        if (c.customColour != 0 || c.dominantChannel != 0 || c.channelPeak != 255) fail("wrong default colours");
        return;
    }
    const uint32_t dominant = c.red == peak ? 0 : c.green == peak ? 1 : 2;
    if (c.customColour != 1 || c.channelPeak != peak || c.dominantChannel != dominant ||
        c.seedColour != (c.red << 16 | c.green << 8 | c.blue)) {
        fail("derived colour values do not follow the settings");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    const bool throughLink = in.byte() & 1;
    const std::string_view original = in.take(size);

    const std::string& dir = scratchDirectory();
    const std::string file = dir + "/settings.ini";
    const std::string link = dir + "/link.ini";
    std::remove(link.c_str());
    writeFile(file, original);
    if (throughLink && ::symlink("settings.ini", link.c_str()) != 0) fail("cannot make the link");
    const std::string path = throughLink ? link : file;

    setColourSettingsForTesting({});
    if (loadSettings(path.c_str()) != 1) fail("loadSettings returned other than 1");
    const ColourSettings first = colourSettings();
    checkDerivedValues(first);

    const std::string after = readFile(file);
    if (!onlyOurLinesChanged(narrowed(original), narrowed(after))) fail("the load changed more than our keys' lines");
    if (throughLink) {
        char target[64] = {};
        if (::readlink(link.c_str(), target, sizeof target - 1) < 0 || std::string_view(target) != "settings.ini") {
            fail("the symbolic link was replaced");
        }
    }
    if (directoryEntries(dir).size() != (throughLink ? 2u : 1u)) fail("a file was left beside the settings file");

    // The corrected file now holds valid values for all three keys.
    if (loadSettings(path.c_str()) != 1) fail("loadSettings returned other than 1");
    const ColourSettings second = colourSettings();
    if (second.red != first.red || second.green != first.green || second.blue != first.blue) {
        fail("a second load read other values");
    }
    if (readFile(file) != after) fail("a second load changed the file");
    return 0;
}
