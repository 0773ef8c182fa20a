// SPDX-License-Identifier: MIT
// `brandolis render a.flac b.m4a … -o DIR/`: a video of each input, named
// after it, several rendered at a time, each by a render of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brandolis::host {

struct RenderOptions;

// ".mp4" for "mp4" or ".mp4", and so for every video type of the outputs
// table; a UsageError listing them for anything else.
std::string parseAlbumFormat(std::string_view option, std::string_view text);

// How many renders run at once and how many threads each one's video
// encoder gets. Unless told, at most half the cores' worth of renders, since
// each has its drawing and its encoding thread, spread evenly over the
// rounds that takes (an encoder with few threads is slow alone at the end);
// the encoders share the cores between them rather than each taking all of
// them; one render keeps its encoder's own choice (0).
struct AlbumPlan {
    int32_t jobs;
    int32_t encoderThreads;
};
AlbumPlan planAlbum(size_t inputs, std::optional<int32_t> jobs, unsigned cores);

// Each input's video in directory: its file name with the extension in place
// of its own. A UsageError when two inputs would write the same file.
std::vector<std::string> albumOutputs(const std::vector<std::string>& inputs, const std::string& directory,
                                      const std::string& extension);

// Renders every input; a line on stderr as each is written or fails, and the
// total. A failed input leaves nothing and the others go on; 1 when any
// failed. A UsageError, before anything is rendered, for options that no
// render would take.
int runAlbum(const RenderOptions& options);

}  // namespace brandolis::host
