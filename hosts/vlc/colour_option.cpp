// SPDX-License-Identifier: MIT
// Reading the colour option's text.
#include "hosts/vlc/colour_option.h"

#include <charconv>

namespace brandolis::vlc {

namespace {

// Parses the colour option strictly: number accepts a part only if from_chars consumes all of it
// and the value is within max, so signs, spaces and trailing text are refused.
std::optional<uint32_t> number(std::string_view text, int base, uint32_t max) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc{} || at != end || value > max) return std::nullopt;
    return value;
}

}  // namespace

std::optional<host::Colour> parseColour(std::string_view text) {
    if (text.empty() || text == "fire") return host::Colour{0, 0, 0};
    if (text.front() == '#') {
        // Without the length check, "#FFF" would be read as 0x000FFF.
        if (text.size() != 7) return std::nullopt;
        const auto value = number(text.substr(1), 16, 0xFFFFFF);
        if (!value) return std::nullopt;
        return host::Colour{*value >> 16, (*value >> 8) & 0xFFu, *value & 0xFFu};
    }
    uint32_t parts[3];
    for (int i = 0; i < 3; ++i) {
        // The last part takes all the remaining text, so a fourth value is refused: "1,2,3,4"
        // fails when number meets "3,4".
        const size_t comma = i < 2 ? text.find(',') : text.size();
        if (comma == std::string_view::npos) return std::nullopt;
        const auto value = number(text.substr(0, comma), 10, 255);
        if (!value) return std::nullopt;
        parts[i] = *value;
        text.remove_prefix(i < 2 ? comma + 1 : comma);
    }
    return host::Colour{parts[0], parts[1], parts[2]};
}

}  // namespace brandolis::vlc
