// SPDX-License-Identifier: MIT
// The downmix weights and the mix itself.
#include "hosts/common/stereo_downmix.h"

#include <algorithm>
#include <cstddef>

namespace brandolis::host {

namespace {

// Folds a layout of channels into two by a weighted sum per side. Speakers are turned into weights
// once per layout, and the weights are then applied frame by frame, to interleaved or planar
// samples. Nothing is kept between calls: the caller holds the weights and must pass them in the
// same channel order as the samples.
constexpr float kMinus3dB = 0.70710678f;

StereoWeights weightOf(Speaker speaker) {
    switch (speaker) {
        case Speaker::FrontLeft: return {1.0f, 0.0f};
        case Speaker::FrontRight: return {0.0f, 1.0f};
        case Speaker::Centre: return {kMinus3dB, kMinus3dB};
        case Speaker::SurroundLeft: return {kMinus3dB, 0.0f};
        case Speaker::SurroundRight: return {0.0f, kMinus3dB};
        case Speaker::LowFrequency: return {0.0f, 0.0f};
    }
    // Reached only by a value outside the enumerators, which then adds nothing to either side.
    return {0.0f, 0.0f};
}

// One frame, channel c's sample being sampleOf(c): the single place the sums
// are formed, so every layout of the samples mixes to the same floats.
template <typename SampleOf>
StereoSample mix(const std::vector<StereoWeights>& weights, SampleOf sampleOf) {
    StereoSample out{0.0f, 0.0f};
    for (size_t c = 0; c < weights.size(); ++c) {
        const float sample = sampleOf(c);
        out.left += sample * weights[c].left;
        out.right += sample * weights[c].right;
    }
    return out;
}

}  // namespace

std::vector<Speaker> defaultSpeakers(int32_t channelCount) {
    using enum Speaker;
    switch (channelCount) {
        case 1: return {Centre};
        case 2: return {FrontLeft, FrontRight};
        case 3: return {FrontLeft, FrontRight, Centre};
        case 4: return {FrontLeft, FrontRight, SurroundLeft, SurroundRight};
        case 5: return {FrontLeft, FrontRight, Centre, SurroundLeft, SurroundRight};
        case 6: return {FrontLeft, FrontRight, Centre, LowFrequency, SurroundLeft, SurroundRight};
        case 7: return {FrontLeft, FrontRight, Centre, LowFrequency, Centre, SurroundLeft, SurroundRight};
        default: break;
    }
    std::vector<Speaker> speakers{FrontLeft,    FrontRight,    Centre,       LowFrequency,
                                  SurroundLeft, SurroundRight, SurroundLeft, SurroundRight};
    // Counts below 1 or above 7 get here: 8 keeps the list as it is, 10 adds two Centre entries,
    // and 0 or a negative count gives an empty list.
    speakers.resize(static_cast<size_t>(std::max(channelCount, 0)), Centre);
    return speakers;
}

std::vector<StereoWeights> stereoWeights(const std::vector<Speaker>& speakers) {
    std::vector<StereoWeights> weights;
    float leftSum = 0.0f;
    float rightSum = 0.0f;
    for (Speaker speaker : speakers) {
        weights.push_back(weightOf(speaker));
        leftSum += weights.back().left;
        rightSum += weights.back().right;
    }
    const float largest = std::max(leftSum, rightSum);
    // One divisor for both sides keeps the balance, and weights are never scaled up. Left, right
    // and centre sum to 1.7071 a side, so 1 becomes 0.5858 and 0.7071 becomes 0.4142; a lone
    // centre sums to 0.7071 and stays. The test also keeps all-zero weights from being divided by
    // zero.
    if (largest > 1.0f)
        for (StereoWeights& weight : weights) weight = {weight.left / largest, weight.right / largest};
    return weights;
}

// Appends without clearing out, so a caller that reuses the vector empties it first.
void downmixToStereo(const float* interleaved, int64_t frames, const std::vector<StereoWeights>& weights,
                     std::vector<float>& out) {
    const size_t channels = weights.size();
    for (int64_t frame = 0; frame < frames; ++frame) {
        const float* in = interleaved + static_cast<size_t>(frame) * channels;
        const StereoSample mixed = mix(weights, [in](size_t c) { return in[c]; });
        out.push_back(mixed.left);
        out.push_back(mixed.right);
    }
}

StereoSample downmixFrame(const float* const* planes, int64_t n, const std::vector<StereoWeights>& weights) {
    return mix(weights, [planes, n](size_t c) { return planes[c] == nullptr ? 0.0f : planes[c][n]; });
}

}  // namespace brandolis::host
