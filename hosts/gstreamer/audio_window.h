// SPDX-License-Identifier: MIT
// The recent audio the element's next frames take their levels from.
#pragma once

#include <cstdint>

#include "hosts/common/audio_analysis.h"
#include "hosts/common/audio_clip.h"
#include "hosts/common/frame_data.h"

namespace brandolis::gst {

// Audio frames are counted from the first one received since the last reset.
// The levels come from the same analysis `brandolis render` uses on a whole
// clip, so for the same audio they are the same bytes.
class AudioWindow {
public:
    // Forgets everything and expects channels (1 or 2) from now on.
    void reset(int32_t channels);

    void append(const float* interleaved, int64_t frames);
    void appendSilence(int64_t frames);

    // Audio frames received since the reset.
    int64_t received() const { return start_ + clip_.frameCount(); }

    // Both level arrays for the window centred on audio frame centre; what
    // lies before the first frame or past the last one received is silence.
    void levels(int64_t centre, host::Levels& first, host::Levels& second);

    // Drops what lies before audio frame first, which no later frame reads.
    void forgetBefore(int64_t first);

private:
    host::AudioClip clip_;  // the audio frames from start_ on
    int64_t start_ = 0;
    host::SpectrumAnalyser analyser_;
};

}  // namespace brandolis::gst
