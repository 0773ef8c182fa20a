// SPDX-License-Identifier: MIT
// The settings texts of the reader sweep: thousands of generated files, each
// with its category, the same on every platform that compiles this header.
// Plain C++ without a test framework; no std random engines or distributions,
// whose results differ between standard libraries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "profile_data.h"
#include "xorshift32.h"

namespace brandolis::sweep {

// Every text is read for this key of this section, with this default.
inline constexpr const char* sweepSection = "Brandolis";
// The generators below spell this key and the section name again inside their literals, so a
// change here must be made there too. Otherwise the readers would look for a key that the texts do
// not hold.
inline constexpr const char* sweepKey = "Red(0-255)";
// In a text whose only number is 42, a result of 999 shows that the reader fell back to the
// default instead of using the line.
inline constexpr int32_t sweepDefault = 999;

// One generated file. The compare program pairs it with a platform result by its position in the
// list, not by its content.
struct SweepCase {
    // Groups the counts in the printed table. Cases that share a name are added up even when they
    // are not next to each other in the list.
    std::string category;
    // May hold NUL bytes and bare carriage returns, so it has to be written by length and in
    // binary mode, or the bytes on disk would differ from the ones meant here.
    std::string text;  // the whole file
};

namespace detail {

// Expects 0 to 255. Built with an explicit length of 1, so byte 0 gives a one-character string and
// survives being joined to other text.
inline std::string byteText(int b) { return std::string(1, char(b)); }

// text with every '@' made a NUL byte.
inline std::string withNul(std::string text) {
    for (char& c : text) {
        // The literals are passed around as C strings, which end at their first NUL, so the NUL
        // can only be put in once the text is a std::string. A text that goes through here
        // therefore cannot contain a real '@'.
        if (c == '@') c = '\0';
    }
    return text;
}

// A small fixed generator, so the mixed texts are the same everywhere.
using Random = testing::Xorshift32;

// UTF-16 of a text whose bytes are taken as code points 0-255, with a
// byte-order mark.
inline std::string utf16(const std::string& text, bool bigEndian) {
    // The mark is always written, even for an empty text, so the result is 2 + 2 * length bytes
    // and callers can drop the mark with substr(2). For example, "4" becomes FF FE 34 00 in
    // little-endian order and FE FF 00 34 in big-endian order.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const unsigned char c : text) {
        if (bigEndian) {
            out += '\0';
            out += char(c);
        } else {
            out += char(c);
            out += '\0';
        }
    }
    return out;
}

// Collects the cases in the order of the calls. The generators share one Builder and only append
// to it.
struct Builder {
    std::vector<SweepCase> cases;
    // Takes the text by value, so a C string is converted at the call and loses whatever follows
    // its first NUL. Texts with NUL bytes must arrive as std::string.
    void add(const char* category, std::string text) { cases.push_back({category, std::move(text)}); }
    // A file whose only key line is "Red(0-255)=" followed by value.
    void value(const char* category, const std::string& value) {
        // The line feed after the value is part of the case. Files that must end without one go
        // through add() instead.
        add(category, "[Brandolis]\nRed(0-255)=" + value + "\n");
    }
};

// Every byte at every place of one plain file.
inline void everyByte(Builder& b) {
    // Gives 23 texts per byte value, 5888 in all. Bytes with a meaning of their own take part too:
    // with c = 10 the text for "byte inside number" holds the value 4 and then a separate line
    // "2".
    for (int c = 0; c < 256; ++c) {
        const std::string x = byteText(c);
        b.value("byte before number", x + "42");
        b.value("byte inside number", "4" + x + "2");
        b.value("byte after number", "42" + x);
        b.value("byte after sign", "-" + x + "42");
        b.value("byte after blank", " " + x + "42");
        // Here the byte touches the '=', while "byte after key" below puts a blank between them,
        // so the byte is tried both at the end of the key part and inside it.
        b.add("byte before equals", "[Brandolis]\nRed(0-255)" + x + "=42\n");
        b.add("byte after equals", "[Brandolis]\nRed(0-255)=" + x + " 42\n");
        b.add("byte in key", "[Brandolis]\nRed(0-" + x + "255)=42\n");
        b.add("byte before key", "[Brandolis]\n" + x + "Red(0-255)=42\n");
        b.add("byte after key", "[Brandolis]\nRed(0-255)" + x + " =42\n");
        b.add("byte in section", "[Bran" + x + "dolis]\nRed(0-255)=42\n");
        b.add("byte before section name", "[" + x + "Brandolis]\nRed(0-255)=42\n");
        b.add("byte after section name", "[Brandolis" + x + "]\nRed(0-255)=42\n");
        b.add("byte before header", x + "[Brandolis]\nRed(0-255)=42\n");
        b.add("byte after header", "[Brandolis]" + x + "\nRed(0-255)=42\n");
        // The same byte stands between header and key and again at the end of the file. No line
        // feed is added, so nothing else in the text can separate the two lines.
        b.add("byte as line end", "[Brandolis]" + x + "Red(0-255)=42" + x);
        b.value("byte in double quotes", "\"" + x + "42\"");
        b.value("byte in double quotes", "\"42" + x + "\"");
        b.value("byte in single quotes", "'" + x + "42'");
        b.value("byte in single quotes", "'42" + x + "'");
        b.value("byte outside quotes", x + "\"42\"");
        b.value("byte outside quotes", "\"42\"" + x);
        b.value("byte outside quotes", "'42'" + x);
    }
}

// Signs, prefixes, digits and quotes in every combination.
inline void numberForms(Builder& b) {
    const char* signs[] = {"", "+", "-", "--", "+-", "-+", " -", "- "};
    const char* prefixes[] = {"", "0x", "0X", "0o", "0O", "0b", "0B", "0", "00", "x", "0d", "0x0x"};
    // Chosen to meet the prefixes: 8 is no octal digit, 1F and ff are hexadecimal only, and Z is a
    // digit in none of these bases. The large ones lie on both sides of the 32-bit limits, such as
    // 4294967295, which still fits, and 4294967296, which does not.
    const char* digits[] = {"",           "0",          "1",          "7",          "9",           "10",  "17",  "42",
                            "101",        "777",        "1F",         "ff",         "Z",           "8",   "255", "256",
                            "2147483647", "2147483648", "4294967295", "4294967296", "99999999999", "1.5", "1e3"};
    // Opening and closing quote are separate, so unclosed, unopened and mismatched pairs are
    // covered as well as matching ones.
    const char* quotes[][2] = {{"", ""}, {"\"", "\""}, {"'", "'"}, {"\"", ""}, {"", "\""}, {"\"", "'"}};
    for (const auto& quote : quotes) {
        for (const char* sign : signs) {
            for (const char* prefix : prefixes) {
                for (const char* digit : digits) {
                    // Makes 6 * 8 * 12 * 23 = 13248 texts. Some are equal, such as prefix "0" with
                    // digit "0" and prefix "00" with no digit; they stay separate cases and are
                    // counted separately.
                    b.value("number forms", std::string(quote[0]) + sign + prefix + digit + quote[1]);
                }
            }
        }
    }
}

// Long values and where the platform's buffer cuts them.
inline void longValues(Builder& b) {
    // Growing the run one character at a time moves the digits past every possible cut in this
    // range. With length 30, the 4 and the 2 are characters 31 and 32 of the value.
    for (int length = 1; length <= 44; ++length) {
        const std::string zeros = std::string(size_t(length), '0');
        b.value("long values", zeros + "42");
        b.value("long values", "\"" + zeros + "42\"");
        b.value("long values", "'" + zeros + "42'");
        b.value("long values", std::string(size_t(length), ' ') + "42");
        b.value("long values", "\"" + std::string(size_t(length), ' ') + "42\"");
        // Here the number comes first and the run moves what follows it, so a cut changes whether
        // the trailing x is seen, not the digits.
        b.value("long values", "42" + std::string(size_t(length), ' ') + "x");
        b.value("long values", "\"42" + std::string(size_t(length), ' ') + "\"");
        b.value("long values", "\"42" + std::string(size_t(length), 'x') + "\"");
        b.value("long values", "0x" + zeros + "1F");
        b.value("long values", "-" + zeros + "7");
        b.value("long values", "\"-" + zeros + "7\"");
        // Also crosses the 32-bit limit: ten ones, 1111111111, still fit, and eleven do not.
        b.value("long values", std::string(size_t(length), '1'));
        b.value("long values", std::string(size_t(length), '\t') + "42");
        b.value("long values", "\"" + std::string(size_t(length), '\x01') + "42\"");
        b.value("long values", std::string(size_t(length), '\x01') + "42");
    }
    // The length is that of the filler, not of the line. With 4096, the line made of zeros and 42
    // has 11 + 4096 + 2 = 4109 bytes before its line feed.
    for (int length : {100, 255, 256, 1000, 4095, 4096, 5000, 40000}) {
        const size_t n = size_t(length);
        b.value("long lines", "42" + std::string(n, 'x'));
        b.value("long lines", std::string(n, '0') + "42");
        b.add("long lines", "[Brandolis]\n;" + std::string(n, 'c') + "\nRed(0-255)=42\n");
        b.add("long lines", "[Brandolis]\n" + std::string(n, 'k') + "=5\nRed(0-255)=42\n");
        // The long section holds 1 and the real one 42, so the result tells which of the two
        // sections was read.
        b.add("long lines", "[" + std::string(n, 's') + "]\nRed(0-255)=1\n[Brandolis]\nRed(0-255)=42\n");
        b.add("long lines", "[Brandolis]\n" + std::string(n, ' ') + "Red(0-255)=42\n");
    }
}

// The same few files with every kind of line end.
inline void lineEnds(Builder& b) {
    // Includes doubled ends, which leave an empty line, and odd orders such as "\n\r". Two ends
    // are combined in one file so that mixed files are covered too.
    const char* ends[] = {"\n", "\r\n", "\r", "\n\r", "\r\r\n", "\r\n\r\n", "\n\n", "\r\r"};
    for (const char* first : ends) {
        for (const char* second : ends) {
            const std::string body = std::string("[Brandolis]") + first + "Red(0-255)=42";
            b.add("line ends", body + second);
            b.add("line ends", body);
            // If the second header is missed, the key under it is not reached through its own
            // section; the values 1 and 42 tell the two sections apart.
            b.add("line ends", std::string("[Other]") + first + "Red(0-255)=1" + second + "[Brandolis]" + first +
                                   "Red(0-255)=42" + second);
            b.add("line ends",
                  std::string("[Brandolis]") + first + "Green(0-255)=1" + second + "Red(0-255)=42" + first);
            // A key line without '=' comes before the complete one, so the result shows whether
            // the reader stops at the first or goes on to the second.
            b.add("line ends", std::string("[Brandolis]") + first + "Red(0-255)" + second + "Red(0-255)=42");
        }
    }
}

// Byte-order marks: UTF-8, UTF-16 in both orders, and look-alikes.
inline void byteOrderMarks(Builder& b) {
    // The literal with \xA0 is split in two because a hex escape takes in every hex digit that
    // follows, so "\xA042" would be read as a single escape.
    const std::string bodies[] = {
        "[Brandolis]\nRed(0-255)=42\n",
        "[Brandolis]\r\nRed(0-255)=42\r\n",
        "[Brandolis]\rRed(0-255)=42",
        "[brandolis]\nred(0-255)= \" 33 \"\n",
        "[Brandolis]\nRed(0-255)=0x1F\n",
        "[Brandolis]\nRed(0-255)=\n",
        "[Brandolis]\nRed(0-255)\nRed(0-255)=5\n",
        "[Brandolis\nRed(0-255)=42\n",
        "[Brandolis]]\nRed(0-255)=42\n",
        withNul("[Brandolis]\nRed(0-255)=4@2\n"),
        "[Brandolis]\nRed(0-255)=\xA0"
        "42\n",
        "[Brandolis]\nRed(0-255)=" + std::string(40, '0') + "42\n",
        "; note\n[Brandolis]\nRed(0-255)=42",
        "",
    };
    for (const std::string& body : bodies) {
        b.add("utf-8 byte-order mark", "\xEF\xBB\xBF" + body);
        b.add("utf-8 byte-order mark", "\xEF\xBB\xBF\xEF\xBB\xBF" + body);
        // Only the first two of the mark's three bytes.
        b.add("utf-8 byte-order mark", "\xEF\xBB" + body);
        // A complete mark, but on the second line instead of at the start of the file.
        b.add("utf-8 byte-order mark", "\n\xEF\xBB\xBF" + body);
        b.add("utf-16 le", utf16(body, false));
        b.add("utf-16 be", utf16(body, true));
        // The extra byte makes the length odd, so the file ends in half a code unit.
        b.add("utf-16 le", utf16(body, false) + "x");
        // UTF-16 without its mark. With the empty body this leaves an empty file, which substr
        // allows because the mark's two bytes are always there.
        b.add("utf-16 le", utf16(body, false).substr(2));
        b.add("utf-16 be", utf16(body, true).substr(2));
        // The mark promises UTF-16 but single bytes follow. Read as pairs, "[B" would be the one
        // code unit 0x425B here and 0x5B42 in the big-endian case below.
        b.add("utf-16 le", "\xFF\xFE" + body);
        b.add("utf-16 be", "\xFE\xFF" + body);
    }
    // Code units beyond one byte next to the number.
    const char16_t units[] = {0x0100, 0x0130, 0x00A0, 0x2000, 0x3000, 0xFEFF, 0xFF11, 0x0660, 0xD800,
                              0x000B, 0x001A, 0x0000, 0x0131, 0x017F, 0x212A, 0x0069, 0x0053};
    for (const char16_t unit : units) {
        for (int place = 0; place < 4; ++place) {
            std::string le = utf16("[Brandolis]\nRed(0-255)=", false);
            // Low byte first, to match the little-endian text around it. The braces matter: with
            // parentheses the two values would be taken as a count and a character. A zero byte,
            // as in 0x0100, is kept.
            const std::string u = {char(unit & 0xFF), char(unit >> 8)};
            const std::string digits = utf16("42", false).substr(2);
            if (place == 0) le += u + digits;
            // digits is the four bytes 34 00 32 00, so the cut at 2 falls between the code units
            // and the unit lands between 4 and 2.
            if (place == 1) le += digits.substr(0, 2) + u + digits.substr(2);
            if (place == 2) le += digits + u;
            // Replaces the text begun above, because here the unit goes inside the key and not
            // next to the number.
            if (place == 3) le = utf16("[Brandolis]\nRed(0-", false) + u + utf16("255)=42", false).substr(2);
            // Each piece made by utf16() brings its own mark, which must be cut off before
            // joining; otherwise a second mark would stand in the middle of the file.
            b.add("utf-16 le", le + utf16("\n", false).substr(2));
        }
        // Letters outside ASCII whose upper or lower case is an ASCII letter.
        const std::string u = {char(unit & 0xFF), char(unit >> 8)};
        // The unit takes the place of the i in the section name. With 0x0069, the plain letter i,
        // the file is the ordinary one; 0x0130 and 0x0131 are the dotted capital and the dotless
        // small i.
        b.add("utf-16 le", utf16("[Brandol", false) + u + utf16("s]\nRed(0-255)=42\n", false).substr(2));
        // The same for the final s: 0x0053 is the ASCII capital S, and 0x017F is the long s, whose
        // upper case is S.
        b.add("utf-16 le", utf16("[Brandoli", false) + u + utf16("]\nRed(0-255)=42\n", false).substr(2));
    }
}

// Comments, headers, key lines without '=', repetitions, NUL bytes.
inline void structure(Builder& b) {
    const char* texts[] = {
        ";[Brandolis]\nRed(0-255)=42\n",   "#[Brandolis]\nRed(0-255)=42\n",   "[Brandolis]\n;Red(0-255)=42\n",
        "[Brandolis]\n#Red(0-255)=42\n",   "[Brandolis]\n #Red(0-255)=42\n",  "[Brandolis]\n ;Red(0-255)=42\n",
        "[Brandolis]\nRed(0-255)=42;5\n",  "[Brandolis]\nRed(0-255)=42#5\n",  "[Brandolis] ;note\nRed(0-255)=42\n",
        "[Brandolis]\n;\nRed(0-255)=42\n", "#\n[Brandolis]\nRed(0-255)=42\n", "[Brandolis]\nRed(0-255);x=42\n",
        "[Brandolis]\nRed(0-255)#=42\n",
    };
    for (const char* t : texts) b.add("comments", t);

    // Where a file has several candidate lines, their numbers differ, such as 42 under "[]" and 7
    // under the full header, so the result shows which line was taken.
    const char* headers[] = {
        "[Brandolis\nRed(0-255)=42\n",
        "[Brandolis\n[Brandolis]\nRed(0-255)=42\n",
        "[Other]\n[Brandolis\nRed(0-255)=42\n",
        "[Brandolis]]\nRed(0-255)=42\n",
        "[Brandolis]x]\nRed(0-255)=42\n",
        "[Brandolis]x\nRed(0-255)=42\n",
        "[Brandolis] x\nRed(0-255)=42\n",
        "[[Brandolis]\nRed(0-255)=42\n",
        "[[Brandolis]]\nRed(0-255)=42\n",
        "[Bran]dolis]\nRed(0-255)=42\n",
        "[Brandolis] ]\nRed(0-255)=42\n",
        "[ Brandolis ]\nRed(0-255)=42\n",
        "[]\nRed(0-255)=42\n[Brandolis]\nRed(0-255)=7\n",
        "[\nRed(0-255)=42\n",
        "x[Brandolis]\nRed(0-255)=42\n",
        "[Brandolis]=1\nRed(0-255)=42\n",
        "Red(0-255)=42\n",
        "Red(0-255)=1\n[Brandolis]\nRed(0-255)=42\n",
        "[Brandolis]\n[Brandolis\nRed(0-255)=42\n",
        "[Brandolis]\n[Other\nRed(0-255)=42\n",
        "[Brandolis]\n[Other]x]\nRed(0-255)=42\n",
        "[Brandolis]\n[Other\n]\nRed(0-255)=42\n",
        "[Brandolis]\n]\nRed(0-255)=42\n",
        "[Brandolis]\n[\nRed(0-255)=42\n",
        "[Brandolis]\n[]\nRed(0-255)=42\n",
        "[Bran\ndolis]\nRed(0-255)=42\n",
        "[Brandolis]\n[Red(0-255)=3]\nRed(0-255)=42\n",
        "[Brandolis]\n[Red(0-255)=3\nRed(0-255)=42\n",
        "[Brandolis]\n Red(0-255)=42\n[Brandolis]]\n",
    };
    for (const char* t : headers) b.add("headers", t);

    // Repeated keys and sections carry different numbers for the same reason, and their order is
    // swapped between some texts to tell the first match from the exact-case match.
    const char* keyLines[] = {
        "[Brandolis]\nRed(0-255)\n",
        "[Brandolis]\nRed(0-255)\nRed(0-255)=42\n",
        "[Brandolis]\nRed(0-255) \nRed(0-255)=42\n",
        "[Brandolis]\nred(0-255)\nRed(0-255)=42\n",
        "[Brandolis]\nRed(0-255)x\nRed(0-255)=42\n",
        "[Brandolis]\nRed\nRed(0-255)=42\n",
        "[Brandolis]\n=42\nRed(0-255)=42\n",
        "[Brandolis]\n=\nRed(0-255)=42\n",
        "[Brandolis]\nRed(0-255)=42=5\n",
        "[Brandolis]\nRed(0-255)==42\n",
        "[Brandolis]\nRed(0-255) = = 42\n",
        "[Brandolis]\nRed(0-255)=\nRed(0-255)=42\n",
        "[Brandolis]\nRed(0-255)=\"\"\nRed(0-255)=42\n",
        "[Brandolis]\nRed(0-255)= \nRed(0-255)=42\n",
        "[Brandolis]\nRed(0-255)\n[Brandolis]\nRed(0-255)=42\n",
        "[Brandolis]\nRed(0-255)=1\n[Brandolis]\nRed(0-255)=42\n",
        "[Brandolis]\nGreen(0-255)=1\n[Brandolis]\nRed(0-255)=42\n",
        "[Brandolis]\n[Brandolis]\nRed(0-255)=42\n",
        "[brandolis]\n[BRANDOLIS]\nRED(0-255)=42\n",
        "[Brandolis]\nRed(0-255)=42\nRed(0-255)=5\n",
        "[Brandolis]\nRED(0-255)=5\nRed(0-255)=42\n",
        "[Other]\n[Brandolis]\n[Other]\nRed(0-255)=42\n",
        "[Brandolis]\n\n\n\nRed(0-255)=42\n",
    };
    for (const char* t : keyLines) b.add("key lines and repeats", t);

    const char* nulTexts[] = {
        "[Brandolis]\nRed(0-255)=4@2\n",
        "[Brandolis]\nRed(0-255)=@42\n",
        "[Brandolis]\nRed@(0-255)=42\n",
        "[Bran@dolis]\nRed(0-255)=42\n",
        "[Brandolis]@\nRed(0-255)=42\n",
        "@[Brandolis]\nRed(0-255)=42\n",
        "[Brandolis]\n@Red(0-255)=42\n",
        "[Brandolis]\nRed(0-255)@=42\n",
        "[Brandolis]\nRed(0-255)=\"@42\"\n",
        "[Brandolis]\nRed(0-255)=1@\nRed(0-255)=42\n",
        "[Brandolis]\nRed(0-255)@\nRed(0-255)=42\n",
        "[Brandolis]\n@\nRed(0-255)=42\n",
        "[Other]@[Brandolis]\nRed(0-255)=42\n",
        "[Brandolis]\n@Green=1\nRed(0-255)=42\n",
        "[Brandolis @ ]\nRed(0-255)=42\n",
        "[Brandolis]\nRed(0-255) @ =42\n",
        "[Brandolis]\nRed(0-255)= 42 @\n",
        "[Brandolis]\nRed(0-255)= \"42\" @x\n",
        "[Brandolis]\nRed(0-255) @x\nRed(0-255)=42\n",
    };
    // The '@' must be replaced before add() stores the text, since nothing later does it.
    for (const char* t : nulTexts) b.add("nul bytes", withNul(t));
}

// Files put together at random from the pieces above.
inline void mixed(Builder& b) {
    const char* lines[] = {"[Brandolis]",
                           "[brandolis]",
                           "[Other]",
                           "[Brandolis",
                           "[Brandolis]]",
                           " [ Brandolis ] x",
                           "Red(0-255)=42",
                           "Red(0-255)=\" 33 \"",
                           "red(0-255) = 0x1F",
                           "Red(0-255)",
                           "Red(0-255)=",
                           "Red(0-255)='7'",
                           "Red(0-255)=-3",
                           "Green(0-255)=5",
                           ";Red(0-255)=9",
                           "#x",
                           "",
                           "Red(0-255)=0b101",
                           "Red(0-255)=\"\"",
                           "=",
                           "\v\fRed(0-255)\x1A=\x1A"
                           "12",
                           "Red(0-255)=0012345678901234567890123456789",
                           "Red(0-255)=\"\t+8\""};
    const char* ends[] = {"\n", "\r\n", "\r", ""};
    // The seed and the order of the draws decide every text. An added draw, or a changed length of
    // lines or ends, alters the texts that follow, and platform results made earlier no longer
    // belong to them.
    Random random{0x2545F491u};
    for (int n = 0; n < 1500; ++n) {
        // One text in eight is meant to start with the UTF-8 mark. If it is turned into UTF-16
        // below, those three bytes become three code units after the UTF-16 mark.
        std::string text = random.below(8) == 0 ? "\xEF\xBB\xBF" : "";
        const uint32_t count = 1 + random.below(6);
        for (uint32_t i = 0; i < count; ++i) {
            // The two draws stand in separate statements on purpose of order: within one
            // expression the compiler could evaluate either first, and the texts would differ
            // between compilers.
            text += lines[random.below(sizeof lines / sizeof *lines)];
            // The empty end is the fourth entry and can be drawn only for the last line. Earlier
            // it would run two lines together.
            text += ends[random.below(i + 1 == count ? 4 : 3)];
        }
        // Drawn for every text, used or not, so the number of draws does not depend on the
        // outcome. One value selects the encoding, so a text is converted at most once.
        const uint32_t encoding = random.below(10);
        if (encoding == 0) text = utf16(text, false);
        if (encoding == 1) text = utf16(text, true);
        b.add("mixed", text);
    }
}

}  // namespace detail

// All cases, in a fixed order.
inline std::vector<SweepCase> profileSweepCases() {
    // The compare program checks the number of results but pairs them by position. After
    // reordering, adding or changing cases here, the platform results have to be produced again
    // from the same list.
    detail::Builder b;
    detail::everyByte(b);
    detail::numberForms(b);
    detail::longValues(b);
    detail::lineEnds(b);
    detail::byteOrderMarks(b);
    detail::structure(b);
    detail::mixed(b);
    // The example from the field that started this sweep.
    b.value("number forms", "\" 33 \"");
    return b.cases;
}

}  // namespace brandolis::sweep
