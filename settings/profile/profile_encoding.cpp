// SPDX-License-Identifier: MIT
// Telling UTF-16 profile files from byte files, and converting their units.
#include "settings/profile/profile_encoding.h"

namespace brandolis {

// Only the first two bytes decide, so an empty or one-byte file counts as bytes.
ProfileEncoding profileEncodingOf(std::string_view file) {
    if (file.starts_with("\xFF\xFE")) return ProfileEncoding::utf16LittleEndian;
    if (file.starts_with("\xFE\xFF")) return ProfileEncoding::utf16BigEndian;
    return ProfileEncoding::bytes;
}

std::u16string profileUnitsOf(std::string_view file, ProfileEncoding encoding) {
    // Anything but big-endian is taken as little-endian, so callers must handle bytes files first.
    const bool big = encoding == ProfileEncoding::utf16BigEndian;
    std::u16string units;
    units.reserve(file.size() / 2);
    for (size_t at = 2; at + 1 < file.size(); at += 2) {
        // Without unsigned char, a byte above 0x7F could sign-extend over the other half;
        // little-endian E9 00 must give 0x00E9.
        const auto first = static_cast<unsigned char>(file[at]);
        const auto second = static_cast<unsigned char>(file[at + 1]);
        units += char16_t(big ? first << 8 | second : second << 8 | first);
    }
    return units;
}

void appendProfileUnits(std::string& out, std::u16string_view units, ProfileEncoding encoding) {
    const bool big = encoding == ProfileEncoding::utf16BigEndian;
    for (const char16_t unit : units) {
        // Surrogates pass through unpaired or not; 0x20AC goes out as AC 20 little-endian, 20 AC
        // big-endian.
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        out += big ? high : low;
        out += big ? low : high;
    }
}

}  // namespace brandolis
