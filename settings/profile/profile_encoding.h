// SPDX-License-Identifier: MIT
// How a profile file's bytes are encoded: single bytes, or UTF-16 behind a
// byte-order mark.
#pragma once

#include <string>
#include <string_view>

namespace brandolis {

// bytes: one character per byte (an optional UTF-8 byte-order mark is skipped
// by the scanner); the others: UTF-16 after a mark FF FE or FE FF.
enum class ProfileEncoding { bytes, utf16LittleEndian, utf16BigEndian };

ProfileEncoding profileEncodingOf(std::string_view file);

// The UTF-16 code units after the byte-order mark of a file in one of the
// UTF-16 encodings. An odd last byte belongs to no unit and is left out.
std::u16string profileUnitsOf(std::string_view file, ProfileEncoding encoding);

// Appends units in the given UTF-16 encoding, without a byte-order mark.
void appendProfileUnits(std::string& out, std::u16string_view units, ProfileEncoding encoding);

}  // namespace brandolis
