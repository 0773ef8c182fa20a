// Profile value text to integer, the way the Windows reader does it, except
// for magnitudes beyond 32 bits.
#include "settings/profile_number.h"

#include "settings/profile_text.h"

namespace brandolis {

namespace {

// The value of c as a digit, or a value no base accepts.
uint32_t digitValue(char c) {
    if (c >= '0' && c <= '9') return uint32_t(c - '0');
    if (c >= 'a' && c <= 'z') return uint32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return uint32_t(c - 'A' + 10);
    return 36;
}

uint32_t basePrefix(std::string_view value) {
    if (value.size() < 2 || value[0] != '0') return 10;
    switch (value[1]) {
        case 'x': case 'X': return 16;
        case 'b': case 'B': return 2;
        case 'o': case 'O': return 8;
        default: return 10;
    }
}

}  // namespace

uint32_t profileNumber(std::string_view value, int32_t defaultValue) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (value.empty()) return uint32_t(defaultValue);

    bool negative = false;
    if (value.front() == '+' || value.front() == '-') {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    const uint32_t base = basePrefix(value);
    if (base != 10) value.remove_prefix(2);

    uint64_t magnitude = 0;
    for (const char c : value) {
        const uint32_t digit = digitValue(c);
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

uint32_t profileTextReadInt(std::string_view text, std::string_view section, std::string_view key,
                            int32_t defaultValue) {
    const ProfileLookup found = lookUpProfileKey(text, section, key);
    if (!found.keyFound) return uint32_t(defaultValue);
    return profileNumber(text.substr(found.valueBegin, found.valueEnd - found.valueBegin),
                         defaultValue);
}

}  // namespace brandolis
