// SPDX-License-Identifier: MIT
// `brandolis render`: the fire from audio to a file, offline and deterministic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/cli/arguments.h"
#include "hosts/cli/output/outputs.h"
#include "hosts/cli/output/video_containers.h"

namespace brandolis::host {

// What --background takes for black behind the fire, even where the audio
// carries a cover (./none names a file of that name).
inline constexpr const char* kNoBackground = "none";

// What --title takes for "Artist – Title" from the audio's tags.
inline constexpr const char* kTitleFromTags = "auto";

// The drawing options' size is the output's, 320x240 unless given; the scale
// is the automatic one (area_scale.h) unless given, 1 at 320x240 and below.
struct RenderOptions : DrawingOptions {
    RenderOptions() { size = {320, 240}; }
    std::optional<std::string> audio;  // none: the built-in beat
    std::string output;                // a path, or "-" for a y4m stream on stdout
    OutputKind kind = OutputKind::Gif;
    int32_t fps = 25;
    std::optional<double> seconds;  // none: the length of the audio
    std::optional<std::string> settingsFile;
    std::optional<int64_t> frame;               // the one frame of a PNG; none: the last
    std::optional<std::string> background;      // a picture behind the fire, kNoBackground; none: the audio's cover
    std::optional<std::string> title;           // text over the fire, or kTitleFromTags
    const VideoContainer* container = nullptr;  // for a video: its type
    VideoOptions video;

    // Every audio file named; more than one, or -o DIR/, makes an album: a
    // render of each, the output's other fields left unchecked.
    std::vector<std::string> inputs;
    bool album = false;
    std::optional<std::string> format;  // an album's videos' extension, ".mp4" unless given
    std::optional<int32_t> jobs;        // renders at a time; none: by the cores
    std::vector<std::string> shared;    // the arguments each of an album's renders takes
};

// Checks every argument; a UsageError for the first that is wrong.
RenderOptions parseRenderOptions(const std::vector<std::string>& args);

// The kind of output a path asks for, by its extension.
OutputKind outputKindOf(const std::string& output);

// How many frames cover seconds at fps: every moment of the audio gets a frame.
int64_t framesFor(double seconds, int32_t fps);

// Runs the render; returns the exit code.
int runRender(const std::vector<std::string>& args);

}  // namespace brandolis::host
