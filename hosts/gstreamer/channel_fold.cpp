// SPDX-License-Identifier: MIT
// GStreamer's channel positions mapped onto the shared downmix, and the
// samples converted as libsndfile reads a file.
#include "hosts/gstreamer/channel_fold.h"

#include <algorithm>
#include <cstring>

namespace brandolis::gst {

namespace {

// Turns a stream's raw audio into float samples of one or two channels. configure runs first and
// fixes the sample format, the channel counts and the weights; fold then converts each buffer by
// them, through scratch vectors that are reused from call to call. Positions are reduced to the
// few speakers the downmix knows, so height and wide channels join the front or surround channel
// of their side.
host::Speaker speakerFor(GstAudioChannelPosition position) {
    using enum host::Speaker;
    switch (position) {
        case GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT:
        case GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
        case GST_AUDIO_CHANNEL_POSITION_TOP_FRONT_LEFT:
        case GST_AUDIO_CHANNEL_POSITION_WIDE_LEFT: return FrontLeft;
        case GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT:
        case GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
        case GST_AUDIO_CHANNEL_POSITION_TOP_FRONT_RIGHT:
        case GST_AUDIO_CHANNEL_POSITION_WIDE_RIGHT: return FrontRight;
        case GST_AUDIO_CHANNEL_POSITION_REAR_LEFT:
        case GST_AUDIO_CHANNEL_POSITION_SIDE_LEFT:
        case GST_AUDIO_CHANNEL_POSITION_TOP_REAR_LEFT:
        case GST_AUDIO_CHANNEL_POSITION_TOP_SIDE_LEFT: return SurroundLeft;
        case GST_AUDIO_CHANNEL_POSITION_REAR_RIGHT:
        case GST_AUDIO_CHANNEL_POSITION_SIDE_RIGHT:
        case GST_AUDIO_CHANNEL_POSITION_TOP_REAR_RIGHT:
        case GST_AUDIO_CHANNEL_POSITION_TOP_SIDE_RIGHT: return SurroundRight;
        case GST_AUDIO_CHANNEL_POSITION_LFE1:
        case GST_AUDIO_CHANNEL_POSITION_LFE2: return LowFrequency;
        default: return Centre;  // centres, mono, and anything unnamed
    }
}

}  // namespace

std::vector<host::Speaker> speakersOf(const GstAudioInfo& info) {
    const int32_t channels = GST_AUDIO_INFO_CHANNELS(&info);
    if (GST_AUDIO_INFO_IS_UNPOSITIONED(&info)) return host::defaultSpeakers(channels);
    std::vector<host::Speaker> speakers;
    for (int32_t c = 0; c < channels; ++c) speakers.push_back(speakerFor(GST_AUDIO_INFO_POSITION(&info, c)));
    return speakers;
}

bool ChannelFold::configure(const GstAudioInfo& info) {
    const GstAudioFormat format = GST_AUDIO_INFO_FORMAT(&info);
    // Refused before any member changes, so an unreadable format leaves the previous configuration
    // in place.
    if (format != GST_AUDIO_FORMAT_F32 && format != GST_AUDIO_FORMAT_S16) return false;
    integer_ = format == GST_AUDIO_FORMAT_S16;
    inputChannels_ = GST_AUDIO_INFO_CHANNELS(&info);
    outputChannels_ = std::min(inputChannels_, 2);
    // Empty weights tell fold to skip the mix, so those of an earlier stream must go: after a
    // change from six channels to two, old weights would still be applied.
    weights_.clear();
    if (inputChannels_ > 2) weights_ = host::stereoWeights(speakersOf(info));
    return inputChannels_ >= 1;
}

// The result refers to a member vector and holds only until the next call, which overwrites it.
const std::vector<float>& ChannelFold::fold(const void* data, int64_t frames) {
    const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(inputChannels_);
    floats_.resize(count);
    if (integer_) {
        // A 16-bit sample over 32768, as libsndfile and audioconvert both
        // make it: exact in float, so the levels match either way.
        const auto* in = static_cast<const int16_t*>(data);
        // Full negative scale, -32768, becomes -1.0 and 16384 becomes 0.5; the largest positive
        // sample stays just below 1.0.
        for (size_t i = 0; i < count; ++i) floats_[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
    } else {
        std::memcpy(floats_.data(), data, count * sizeof(float));
    }
    if (weights_.empty()) return floats_;
    // downmixToStereo appends, so without this the previous buffer's frames would come out again.
    out_.clear();
    host::downmixToStereo(floats_.data(), frames, weights_, out_);
    return out_;
}

}  // namespace brandolis::gst
