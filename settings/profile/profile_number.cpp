// SPDX-License-Identifier: MIT
// Profile value text to integer, the way the Windows reader does it, except
// for magnitudes beyond 32 bits.
#include "settings/profile/profile_number.h"

#include <string>

#include "settings/profile/profile_encoding.h"
#include "settings/profile/profile_text.h"

namespace brandolis {

namespace {

// The value of c as a digit, or a value no base accepts.
uint32_t digitValue(char32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 36;
}

template <typename Unit>
uint32_t basePrefix(std::basic_string_view<Unit> value) {
    if (value.size() < 2 || value[0] != '0') return 10;
    switch (profileCharCode(value[1])) {
        case 'x': return 16;
        case 'b': return 2;
        case 'o': return 8;
        default: return 10;
    }
}

// The part of a stored value that the Windows reader's buffer holds.
template <typename Unit>
std::basic_string_view<Unit> asBuffered(std::basic_string_view<Unit> value) {
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    if (!quoted) return value.substr(0, profileValueLimit);
    const std::basic_string_view<Unit> rest = value.substr(1);
    std::basic_string_view<Unit> kept = rest.substr(0, profileValueLimit);
    if (rest.size() <= profileValueLimit + 1) kept.remove_suffix(1);
    return kept;
}

template <typename Unit>
uint32_t numberOf(std::basic_string_view<Unit> value, int32_t defaultValue) {
    value = asBuffered(value);
    if (value.empty()) return uint32_t(defaultValue);
    while (!value.empty() && profileCharCode(value.front()) <= 0x20) value.remove_prefix(1);

    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    const uint32_t base = basePrefix(value);
    if (base != 10) value.remove_prefix(2);

    uint64_t magnitude = 0;
    for (const Unit c : value) {
        const uint32_t digit = digitValue(profileCharCode(c));
        if (digit >= base) break;
        magnitude = magnitude * base + digit;
        // The Windows reader wraps such numbers modulo 2^32 (4294967296 reads
        // as 0); a stored number that large is no setting anyone meant, so we
        // report it out of range instead and the caller replaces it.
        if (magnitude > 0xFFFFFFFFu) return profileNumberOutOfRange;
    }
    const uint32_t low = uint32_t(magnitude);
    return negative ? 0u - low : low;
}

template <typename Unit>
uint32_t readInt(std::basic_string_view<Unit> text, std::string_view section, std::string_view key,
                 int32_t defaultValue) {
    const ProfileLookup found = lookUpProfileKey(text, section, key);
    if (!found.keyFound) return uint32_t(defaultValue);
    return numberOf(text.substr(found.valueBegin, found.valueEnd - found.valueBegin), defaultValue);
}

}  // namespace

uint32_t profileNumber(std::string_view value, int32_t defaultValue) { return numberOf(value, defaultValue); }

uint32_t profileNumber(std::u16string_view value, int32_t defaultValue) { return numberOf(value, defaultValue); }

uint32_t profileTextReadInt(std::string_view file, std::string_view section, std::string_view key,
                            int32_t defaultValue) {
    const ProfileEncoding encoding = profileEncodingOf(file);
    if (encoding == ProfileEncoding::bytes) return readInt(file, section, key, defaultValue);
    const std::u16string units = profileUnitsOf(file, encoding);
    return readInt(std::u16string_view(units), section, key, defaultValue);
}

}  // namespace brandolis
