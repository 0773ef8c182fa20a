// SPDX-License-Identifier: MIT
// Sound files read whole into a clip, for render and play.
#pragma once

#include <string>

#include "hosts/common/audio_clip.h"

namespace brandolis::host {

// Decodes a whole file with libsndfile (WAV, FLAC, Ogg, MP3 and the rest it
// reads), or else with libavcodec (M4A, Opus, WMA, a video's sound); a file of
// more than two channels becomes its stereo downmix (stereo_downmix.h). A
// UsageError naming the file when it is missing, unreadable or empty; a file
// only partly readable gives what could be read, with a warning on stderr
// naming the file and how much.
AudioClip loadAudioClip(const std::string& path);

}  // namespace brandolis::host
