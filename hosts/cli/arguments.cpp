// SPDX-License-Identifier: MIT
// Parsing of the host's command-line values.
#include "hosts/cli/arguments.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace {

// Every parser here ends a bad value through this, so the message has one shape: "--scale 0:
// expected a whole number from 1 to ...". Being noreturn, it lets callers dereference an optional
// right after the check that rejects an empty one.
[[noreturn]] void reject(std::string_view option, std::string_view text, std::string_view why) {
    throw UsageError(std::string(option) + " " + std::string(text) + ": " + std::string(why));
}

// A whole decimal number that fills the text exactly, or nothing.
std::optional<int64_t> wholeNumber(std::string_view text) {
    int64_t value = 0;
    if (text.empty() || text.front() == '+') return std::nullopt;
    // from_chars stops at the first character it can't use and ignores the locale. "12a" leaves
    // end at the 'a' and a number too big for int64_t sets error, so both give nothing. A minus
    // sign is accepted: "-5" comes back as -5, and each caller must do its own range check.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

bool isOption(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

AreaSize parseSize(std::string_view option, std::string_view text) {
    // Splits at the first 'x' only: "320x240x2" leaves "240x2" as the height, which wholeNumber
    // refuses, as it does the empty width of "x240".
    const size_t cross = text.find('x');
    if (cross == std::string_view::npos) reject(option, text, "expected WIDTHxHEIGHT, e.g. 320x240");
    auto width = wholeNumber(text.substr(0, cross));
    auto height = wholeNumber(text.substr(cross + 1));
    if (!width || !height) reject(option, text, "expected WIDTHxHEIGHT, e.g. 320x240");
    if (*width < 1 || *height < 1) reject(option, text, "width and height must be at least 1");
    // The sides are tested before the product, so the multiplication only sees values already
    // within kMaxSide, and the narrowing below loses nothing.
    if (*width > kMaxSide || *height > kMaxSide || *width * *height > kMaxPixels)
        reject(
            option, text,
            "too large: at most " + std::to_string(kMaxSide) + " a side and " + std::to_string(kMaxPixels) + " pixels");
    return {static_cast<int32_t>(*width), static_cast<int32_t>(*height)};
}

int32_t parseFps(std::string_view option, std::string_view text) {
    auto fps = wholeNumber(text);
    if (!fps || *fps < 1 || *fps > kMaxFps)
        reject(option, text, "expected a whole number of frames per second from 1 to " + std::to_string(kMaxFps));
    return static_cast<int32_t>(*fps);
}

double parseSeconds(std::string_view option, std::string_view text) {
    // strtod needs a terminating null, which a string_view doesn't promise.
    const std::string copy(text);
    char* end = nullptr;
    const double seconds = std::strtod(copy.c_str(), &end);
    // For an empty text end equals the start, which is also its end, so only the empty() test
    // catches it. isfinite must come before the range test: a NaN compares false both ways and
    // would pass it.
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(seconds))
        reject(option, text, "expected a number of seconds");
    if (seconds <= 0 || seconds > kMaxSeconds) reject(option, text, "must be above 0 and at most 24 hours");
    return seconds;
}

int32_t parseJobs(std::string_view option, std::string_view text) {
    auto jobs = wholeNumber(text);
    if (!jobs || *jobs < 1 || *jobs > kMaxJobs)
        reject(option, text, "expected a whole number of renders at a time from 1 to " + std::to_string(kMaxJobs));
    return static_cast<int32_t>(*jobs);
}

// Stays 64-bit and has no upper limit here.
int64_t parseFrameIndex(std::string_view option, std::string_view text) {
    auto index = wholeNumber(text);
    if (!index || *index < 0) reject(option, text, "expected a frame number from 0");
    return *index;
}

int32_t parseCrf(std::string_view option, std::string_view text) {
    auto crf = wholeNumber(text);
    if (!crf || *crf < 0 || *crf > 63) reject(option, text, "expected a whole number from 0 to 63");
    return static_cast<int32_t>(*crf);
}

Colour parseColour(std::string_view option, std::string_view text) {
    uint32_t channels[3];
    std::string_view rest = text;
    for (int i = 0; i < 3; ++i) {
        const size_t comma = rest.find(',');
        const bool last = i == 2;
        // A comma must follow the first two channels and none the third: "1,2" fails at i = 1,
        // "1,2,3,4" at i = 2.
        if (last != (comma == std::string_view::npos)) reject(option, text, "expected R,G,B, e.g. 0,128,255");
        // On the last channel comma is npos, so substr takes all that remains.
        auto value = wholeNumber(rest.substr(0, comma));
        if (!value) reject(option, text, "expected R,G,B, e.g. 0,128,255");
        if (*value < 0 || *value > 255) reject(option, text, "each channel must be from 0 to 255");
        channels[i] = static_cast<uint32_t>(*value);
        if (!last) rest = rest.substr(comma + 1);
    }
    return {channels[0], channels[1], channels[2]};
}

int32_t parseScale(std::string_view option, std::string_view text) {
    auto scale = wholeNumber(text);
    if (!scale || *scale < 1 || *scale > kMaxScale)
        reject(option, text, "expected a whole number from 1 to " + std::to_string(kMaxScale));
    return static_cast<int32_t>(*scale);
}

// The cursor must already be past word. On false it hasn't moved, so the caller can try word as
// something else. A repeated option overwrites the earlier value.
bool takeDrawingOption(const std::string& word, ArgumentCursor& cursor, DrawingOptions& options) {
    if (word == "--size") {
        options.size = parseSize(word, cursor.takeValue(word));
    } else if (word == "--colour" || word == "--color") {
        options.colour = parseColour(word, cursor.takeValue(word));
    } else if (word == "--module") {
        options.modulePath = cursor.takeValue(word);
    } else if (word == "--scale") {
        options.scale = parseScale(word, cursor.takeValue(word));
    } else if (word == "--delay") {
        options.tuning.delayMs = parseDelayMs(word, cursor.takeValue(word));
    } else if (word == "--gain") {
        options.tuning.gainDb = parseGainDb(word, cursor.takeValue(word));
    } else {
        return false;
    }
    return true;
}

// Takes the next word even if it starts with a dash, so the -20 in "--delay -20" reaches
// parseDelayMs.
std::string ArgumentCursor::takeValue(std::string_view option) {
    if (done()) throw UsageError(std::string(option) + " needs a value");
    return take();
}

std::optional<std::string> ArgumentCursor::takeOptionalValue() {
    // done() goes first because peek() indexes args unchecked. An option is left in place for the
    // next take(); a lone "-" counts as a value.
    if (done() || isOption(peek())) return std::nullopt;
    return take();
}

}  // namespace brandolis::host
