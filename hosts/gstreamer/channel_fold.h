// SPDX-License-Identifier: MIT
// The audio as the element's analysis takes it: float samples in one or two
// channels, whatever GStreamer format and layout arrive.
#pragma once

#include <gst/audio/audio.h>

#include <cstdint>
#include <vector>

#include "hosts/common/stereo_downmix.h"

namespace brandolis::gst {

// Where each channel of caps plays, in the terms of the shared downmix; an
// unpositioned stream takes the usual order of its channel count.
std::vector<host::Speaker> speakersOf(const GstAudioInfo& info);

// Interleaved S16 or F32 samples of up to eight channels, folded to what the
// analysis reads: mono and stereo as they are, more channels mixed to stereo
// with the weights `brandolis render` folds a file with, so that the same
// audio gives the same levels.
class ChannelFold {
public:
    // Prepares for the stream info describes; false for a format it cannot read.
    bool configure(const GstAudioInfo& info);

    int32_t outputChannels() const { return outputChannels_; }

    // The frames of data (bytes of the configured format) as float samples.
    const std::vector<float>& fold(const void* data, int64_t frames);

private:
    int32_t inputChannels_ = 0;
    int32_t outputChannels_ = 0;
    bool integer_ = false;
    std::vector<host::StereoWeights> weights_;
    std::vector<float> floats_;
    std::vector<float> out_;
};

}  // namespace brandolis::gst
