// SPDX-License-Identifier: MIT
// Sound decoded with libavformat and libavcodec, for the files libsndfile does
// not read: M4A (AAC, ALAC), Opus, WMA, the sound of a video file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hosts/common/audio_clip.h"

namespace brandolis::host {

// The clip, and what went wrong on the way when only part of the file could
// be read (a cut-off download, a damaged stretch): empty when nothing did.
struct DecodedAudio {
    AudioClip clip;
    std::string warning;  // "only 1.2 s of 4.0 s could be read (End of file)"
};

// Decodes the file's main sound stream whole, converted to float with
// libswresample; more than two channels become the stereo downmix of
// stereo_downmix.h, by the speakers the stream names. A UsageError naming the
// file when it holds no sound that can be decoded.
DecodedAudio decodeAudioFile(const std::string& path);

// The same for a file's bytes in memory, read through libavformat's own I/O,
// keeping at most maxFrames frames (the rest is left, with a warning).
DecodedAudio decodeAudioBytes(const uint8_t* bytes, size_t size, const std::string& name, int64_t maxFrames);

}  // namespace brandolis::host
