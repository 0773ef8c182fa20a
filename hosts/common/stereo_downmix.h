// SPDX-License-Identifier: MIT
// Folding a file of more than two channels into stereo, so that what is in its
// centre or surround channels is heard and seen too.
//
// Front left and right go to their side at full weight, centre to both sides
// and each surround channel to its side at -3 dB (0.7071), the low-frequency
// channel is left out, and then every weight is divided by the larger side's
// sum, so that no sample can exceed full scale. 5.1 thus gives
// left = (L + 0.7071 C + 0.7071 Ls) / 2.4142.
#pragma once

#include <cstdint>
#include <vector>

namespace brandolis::host {

enum class Speaker { FrontLeft, FrontRight, Centre, SurroundLeft, SurroundRight, LowFrequency };

struct StereoWeights {
    float left;
    float right;
};

// The speakers of a file of channelCount channels that does not name them: the
// order of WAV and FLAC (L R C LFE, then the surrounds). Channels past the
// eighth count as centre.
std::vector<Speaker> defaultSpeakers(int32_t channelCount);

// One pair of weights per channel, in the file's order.
std::vector<StereoWeights> stereoWeights(const std::vector<Speaker>& speakers);

// Mixes frames of interleaved samples with one weight pair per channel into
// interleaved stereo appended to out.
void downmixToStereo(const float* interleaved, int64_t frames, const std::vector<StereoWeights>& weights,
                     std::vector<float>& out);

struct StereoSample {
    float left;
    float right;
};

// Frame n of planar samples (one plane per weight pair, in the same order)
// mixed exactly as downmixToStereo mixes an interleaved frame. A null plane
// is silence.
StereoSample downmixFrame(const float* const* planes, int64_t n, const std::vector<StereoWeights>& weights);

}  // namespace brandolis::host
