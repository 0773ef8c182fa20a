// The reader table through the real GetPrivateProfileIntA: our POSIX reader
// must give the platform's integers, except where the table says it differs.
#include <fstream>

#include "dll_host.h"
#include "settings/profile.h"

namespace brandolis::win32test {
namespace {

constexpr int32_t defaultValue = 999;

struct ReaderRow {
    int line;
    uint32_t expected;  // what the platform reader must return
    std::string key;
    std::string text;
};

// A decimal number (negative ones stand for their 32-bit two's complement) or
// "default".
uint32_t tableNumber(const std::string& field) {
    if (field == "default") return uint32_t(defaultValue);
    return uint32_t(int64_t(std::stoll(field)));
}

std::string unescape(const std::string& field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        switch (const char c = field[++i]) {
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'x':
                text += char(std::stoi(field.substr(i + 1, 2), nullptr, 16));
                i += 2;
                break;
            default: text += c; break;  // \\ and \"
        }
    }
    return text;
}

std::vector<ReaderRow> readerTable(const std::string& path) {
    std::vector<ReaderRow> rows;
    std::ifstream in(path);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if (fields.size() < 3) {
            ADD_FAILURE() << path << ":" << number << ": fewer than three fields";
            continue;
        }
        const std::string platformMark = "posix-only: ";
        uint32_t expected = tableNumber(fields[0]);
        if (fields.size() > 3 && fields[3].rfind(platformMark, 0) == 0) {
            expected = tableNumber(fields[3].substr(platformMark.size()));
        }
        rows.push_back({number, expected, fields[1], unescape(fields[2])});
    }
    return rows;
}

TEST(Win32ProfileReader, AgreesWithTheReaderTable) {
    const std::string tablePath = programDirectory() + "reader_table.txt";
    const std::vector<ReaderRow> rows = readerTable(tablePath);
    ASSERT_FALSE(rows.empty()) << "no rows in " << tablePath;
    const std::string path = scratchPath("reader.ini");
    for (const ReaderRow& row : rows) {
        writeTextFile(path, row.text);
        EXPECT_EQ(profileReadInt("Brandolis", row.key.c_str(), defaultValue, path.c_str()), row.expected)
            << "reader_table.txt:" << row.line;
    }
}

TEST(Win32ProfileReader, MissingFileGivesTheDefault) {
    const std::string path = scratchPath("missing.ini");
    EXPECT_EQ(profileReadInt("Brandolis", "Red(0-255)", defaultValue, path.c_str()), 999u);
    EXPECT_EQ(profileReadInt("Brandolis", "Red(0-255)", -7, path.c_str()), uint32_t(-7));
}

}  // namespace
}  // namespace brandolis::win32test
