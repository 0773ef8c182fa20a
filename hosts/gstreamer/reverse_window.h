// SPDX-License-Identifier: MIT
// The audio of reverse playback: buffers arrive latest first, so the window
// grows towards the start and is read from its end down.
#pragma once

#include <cstdint>

#include "hosts/common/audio_analysis.h"
#include "hosts/common/audio_clip.h"
#include "hosts/common/frame_data.h"

namespace brandolis::gst {

// Audio frames are counted from the stream's time 0 (audio frame n lies at
// n / rate), since each buffer is placed by its own timestamp.
class ReverseWindow {
public:
    void reset(int32_t channels);
    bool empty() const { return clip_.frameCount() == 0; }

    // The earliest audio frame held.
    int64_t first() const { return first_; }

    // Puts frames of interleaved audio starting at audio frame at before what
    // is held. A buffer overlapping what is held gives only its earlier part;
    // a hole up to maxHole frames is silence. Returns false, and takes
    // nothing, when the buffer lies after what is held or further before it:
    // the window then has to start again.
    bool prepend(int64_t at, const float* interleaved, int64_t frames, int64_t maxHole);

    // Both level arrays for the window centred on audio frame centre; what
    // lies outside the audio held is silence.
    void levels(int64_t centre, host::Levels& first, host::Levels& second);

    // Drops what lies after audio frame last, which no later frame reads.
    void forgetAfter(int64_t last);

private:
    host::AudioClip clip_;  // the audio frames from first_ on
    int64_t first_ = 0;
    host::SpectrumAnalyser analyser_;
};

}  // namespace brandolis::gst
