// SPDX-License-Identifier: MIT
// Parsing of the host's command-line values; every bad value is a UsageError
// whose message names the option and what was wrong with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/area_scale.h"
#include "hosts/common/colour.h"
#include "hosts/common/level_tuning.h"
#include "hosts/common/picture_limits.h"

namespace brandolis::host {

inline constexpr int32_t kMaxFps = 240;
inline constexpr double kMaxSeconds = 24.0 * 3600.0;

// "WxH", e.g. "320x240", within the picture limits.
AreaSize parseSize(std::string_view option, std::string_view text);
// A whole number of frames per second, 1 to kMaxFps.
int32_t parseFps(std::string_view option, std::string_view text);
// A positive duration in seconds, decimals allowed.
double parseSeconds(std::string_view option, std::string_view text);
// A frame number from 0.
int64_t parseFrameIndex(std::string_view option, std::string_view text);
// How many of an album's renders run at once: 1 to kMaxJobs.
inline constexpr int32_t kMaxJobs = 64;
int32_t parseJobs(std::string_view option, std::string_view text);
// A video encoder's constant-quality value, 0 to 63 (lower is better).
int32_t parseCrf(std::string_view option, std::string_view text);
// "R,G,B", each 0 to 255.
Colour parseColour(std::string_view option, std::string_view text);
// How many times larger the picture is than the area the module draws: a whole
// number from 1 to kMaxScale.
int32_t parseScale(std::string_view option, std::string_view text);

// Walks a subcommand's arguments: options with their values and the
// positional words between them.
struct ArgumentCursor {
    std::vector<std::string> args;
    size_t next = 0;

    bool done() const { return next >= args.size(); }
    const std::string& peek() const { return args[next]; }
    std::string take() { return args[next++]; }
    // The value after an option; a UsageError naming the option when none is left.
    std::string takeValue(std::string_view option);
    // The value after an option that may stand alone: the next word unless it
    // is missing or itself an option.
    std::optional<std::string> takeOptionalValue();
};

bool isOption(std::string_view word);

// The options every drawing command takes: the picture's size, the colour, the
// module, how much smaller than the picture the module's area is, and the
// levels' delay and gain.
struct DrawingOptions {
    AreaSize size{0, 0};
    std::optional<Colour> colour;
    std::optional<std::string> modulePath;
    std::optional<int32_t> scale;  // none: the command's own default
    LevelTuning tuning;
};

// Takes word and its value into options when it is one of the drawing options
// (--size, --colour or --color, --module, --scale, --delay, --gain); false for
// any other word.
bool takeDrawingOption(const std::string& word, ArgumentCursor& cursor, DrawingOptions& options);

}  // namespace brandolis::host
