// SPDX-License-Identifier: MIT
// Video files through FFmpeg's libraries: each frame converted to Y'CbCr and
// encoded, the sound track encoded beside it, both muxed into one file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hosts/cli/output/frame_writer.h"
#include "hosts/cli/output/video_containers.h"
#include "hosts/common/audio_clip.h"

namespace brandolis::host {

struct VideoParameters {
    const VideoContainer* container;
    ChosenEncoders encoders;    // audio empty: no sound track
    std::string copySoundFrom;  // a file whose sound goes in as it is, instead of encoding the clip
    std::optional<int> crf;     // none: the encoder's default for this program
    int32_t width;              // even, as 4:2:0 needs
    int32_t height;
    int32_t fps;
    int32_t threads = 0;  // for the video encoder; 0: its own choice
    // Makes the whole width × height picture (into its second argument)
    // from each frame written, on the writer's own threads, several at a
    // time: so a frame written may be the module's smaller area. Empty: the
    // frames written are the pictures.
    std::function<void(const FrameView&, uint32_t*)> compose;
};

// The track is soundFrames audio frames of clip from its start (silent past
// its end unless it loops); frame k of the picture lasts from k/fps to
// (k+1)/fps. Writes to path, which need not carry the container's extension.
// A HostFailure when the file cannot be made or written.
std::unique_ptr<FrameWriter> makeVideoWriter(const std::string& path, const VideoParameters& parameters,
                                             const AudioClip& clip, int64_t soundFrames);

// Whether the first sound of the file at path is in a codec the container
// can hold and worth keeping as it is: compressed, not raw samples, which a
// lossless encoder stores smaller.
bool soundCanBeCopied(const std::string& path, const VideoContainer& container);

// Whether a picture of this size is tagged and converted as BT.709 (HD and
// above) rather than BT.601.
constexpr bool usesBt709(int32_t width, int32_t height) { return width >= 1280 || height >= 720; }

}  // namespace brandolis::host
