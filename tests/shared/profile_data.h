// SPDX-License-Identifier: MIT
// Reads the profile test data: the reader table and the writer's golden cases.
// Plain C++ with no test framework, so any test host can share it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace brandolis::testing {

// A whole file as bytes, or nothing when it cannot be opened.
inline std::optional<std::string> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text with C escapes, for messages: printable ASCII as it is (backslash
// and double quote escaped), everything else as \n \r \t or \xHH.
inline std::string printableBytes(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        char escaped[8];
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c < 0x20 || c >= 0x7F)
            out += (std::snprintf(escaped, sizeof escaped, "\\x%02X", c), escaped);
        else
            out += char(c);
    }
    return out;
}

// The data lines of a file: no comment lines (#...), no empty lines, no line
// ends. Each comes with its line number for messages.
struct DataLine {
    int number;
    std::string text;
};

inline std::vector<DataLine> dataLines(const std::string& bytes) {
    std::vector<DataLine> lines;
    std::istringstream in(bytes);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        lines.push_back({number, line});
    }
    return lines;
}

inline std::vector<std::string> tabFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t begin = 0;
    for (;;) {
        const size_t tab = line.find('\t', begin);
        fields.push_back(line.substr(begin, tab - begin));
        if (tab == std::string::npos) return fields;
        begin = tab + 1;
    }
}

// Decodes \n \r \t \\ \" and \xHH; nothing on a malformed escape.
inline std::optional<std::string> unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'x': {
                const std::string hex = text.substr(i + 1, 2);
                if (hex.size() != 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                    return std::nullopt;
                }
                out += char(std::strtoul(hex.c_str(), nullptr, 16));
                i += 2;
                break;
            }
            default: return std::nullopt;
        }
    }
    return out;
}

// An integer in the table's notation: "default", or a decimal number taken
// modulo 2^32.
inline std::optional<uint32_t> tableInteger(const std::string& text, int32_t defaultValue) {
    if (text == "default") return uint32_t(defaultValue);
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || value < -2147483648LL || value > 4294967295LL) return std::nullopt;
    return uint32_t(value);
}

// The section and default every reader case uses.
inline constexpr const char* readerTableSection = "Brandolis";
inline constexpr int32_t readerTableDefault = 999;

struct ReaderCase {
    int line;
    uint32_t expected;                      // what our reader returns
    std::optional<uint32_t> platformValue;  // what the Windows reader returns, where it differs
    std::string key;
    std::string text;
};

// Parses reader_table.txt; on a malformed line returns nothing and says why.
inline std::optional<std::vector<ReaderCase>> parseReaderTable(const std::string& bytes, std::string& error) {
    std::vector<ReaderCase> cases;
    for (const DataLine& line : dataLines(bytes)) {
        const std::vector<std::string> fields = tabFields(line.text);
        const std::string where = "line " + std::to_string(line.number) + ": ";
        if (fields.size() < 3 || fields.size() > 4) {
            error = where + "expected 3 or 4 tab-separated fields";
            return std::nullopt;
        }
        const std::optional<uint32_t> expected = tableInteger(fields[0], readerTableDefault);
        const std::optional<std::string> text = unescape(fields[2]);
        if (!expected || fields[1].empty() || !text) {
            error = where + "bad integer, key or escape";
            return std::nullopt;
        }
        ReaderCase row{line.number, *expected, std::nullopt, fields[1], *text};
        if (fields.size() == 4) {
            const std::string marker = "posix-only: ";
            if (fields[3].rfind(marker, 0) != 0) {
                error = where + "fourth field must be 'posix-only: VALUE'";
                return std::nullopt;
            }
            row.platformValue = tableInteger(fields[3].substr(marker.size()), readerTableDefault);
            if (!row.platformValue) {
                error = where + "bad platform value";
                return std::nullopt;
            }
        }
        cases.push_back(row);
    }
    return cases;
}

}  // namespace brandolis::testing
