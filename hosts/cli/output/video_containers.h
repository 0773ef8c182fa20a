// SPDX-License-Identifier: MIT
// The video files render writes: which muxer each extension means, its
// default encoders, and the user's choice of encoders checked against what
// this build of libavcodec has and what the container can hold.
#pragma once

#include <optional>
#include <string>

namespace brandolis::host {

struct VideoContainer {
    const char* extension;     // ".mp4"
    const char* muxer;         // libavformat's name for it
    const char* videoEncoder;  // the defaults, as libavcodec names them
    const char* audioEncoder;
    bool faststart;         // the index goes before the media
    bool keepsSourceSound;  // a compressed source's sound goes in as it is
};

// The container for a lower-case extension; nullptr when it is no video type.
const VideoContainer* videoContainerOf(const std::string& extension);

// The encoders a video is written with and how: none means the container's
// default (and the encoder's own quality).
struct VideoOptions {
    std::optional<int> crf;
    std::optional<std::string> videoEncoder;
    std::optional<std::string> audioEncoder;
    bool audio = true;
};

// The encoder names to use; a UsageError when a named encoder is missing from
// this build, is not of the right kind, or cannot go into the container, with
// the list of those that can, and when a --crf is outside the video
// encoder's range (or it has none), with the range.
struct ChosenEncoders {
    std::string video;
    std::string audio;  // empty without audio
};
ChosenEncoders chooseEncoders(const VideoContainer& container, const VideoOptions& options);

// Every encoder of this build for the kind (video when true, else audio) that
// the container can hold, comma-separated.
std::string encodersFitting(const VideoContainer& container, bool video);

}  // namespace brandolis::host
