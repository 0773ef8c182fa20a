// SPDX-License-Identifier: MIT
// Audio held in memory for analysis and playback: one or two channels of
// float samples, interleaved. Where it comes from (a file, a stream, a device)
// is the host's business; a source of more channels hands over its stereo
// downmix, so that all of it is heard and seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brandolis::host {

struct AudioClip {
    int32_t sampleRate = 0;
    int32_t channels = 0;        // 1 or 2: a file with more is downmixed to 2
    std::vector<float> samples;  // frames × channels, full scale ±1
    std::string name;            // what to call it in messages and titles
    bool loops = false;          // repeats for ever: frames past the end wrap to the start

    int64_t frameCount() const { return channels == 0 ? 0 : static_cast<int64_t>(samples.size()) / channels; }
};

// Copies count samples of one channel, starting at frame first, into out;
// frames before the start read as silence, and so do frames past the end
// unless the clip loops.
void copyChannel(const AudioClip& clip, int32_t channel, int64_t first, int32_t count, float* out);

}  // namespace brandolis::host
