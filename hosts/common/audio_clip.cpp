// SPDX-License-Identifier: MIT
// Reading a window of a clip: what the level analysis takes from the audio.
#include "hosts/common/audio_clip.h"

namespace brandolis::host {

void copyChannel(const AudioClip& clip, int32_t channel, int64_t first, int32_t count, float* out) {
    const int64_t frames = clip.frameCount();
    for (int32_t i = 0; i < count; ++i) {
        int64_t frame = first + i;
        if (clip.loops && frame >= frames) frame %= frames;
        out[i] =
            frame >= 0 && frame < frames ? clip.samples[static_cast<size_t>(frame * clip.channels + channel)] : 0.0f;
    }
}

}  // namespace brandolis::host
