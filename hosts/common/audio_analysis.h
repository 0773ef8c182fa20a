// SPDX-License-Identifier: MIT
// Audio to levels: the two arrays of 256 level bytes a frame hands the module.
//
// Per channel, a 512-sample Hann-windowed FFT; bins 1 to 256 (DC left out, the
// Nyquist bin kept) become levels 0 to 255 in order. A bin's magnitude is taken
// relative to that of a full-scale sine centred on the bin, in decibels, and
// mapped linearly: level = 240 + 4 per dB, clamped to 0..255. So a full-scale
// sine reads about 240, one at -30 dB about 120, and anything 60 dB or more
// below full scale reads 0. Mono input fills both arrays alike; stereo gives
// the left channel to the first array and the right to the second.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "hosts/common/audio_clip.h"
#include "hosts/common/frame_data.h"

namespace brandolis::host {

inline constexpr int32_t kAnalysisWindow = 512;

// The level for a bin's magnitude, 1.0 being a full-scale sine's, with gainDb
// added to its decibels first (0 leaves the mapping as it is).
uint8_t levelForMagnitude(float relativeMagnitude, float gainDb = 0.0f);

// One FFT set-up, reused from frame to frame.
class SpectrumAnalyser {
public:
    SpectrumAnalyser();
    ~SpectrumAnalyser();
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

    // Decibels added to every bin before the mapping, from now on.
    void setGain(float gainDb);

    // The levels of kAnalysisWindow samples.
    Levels levels(const float* samples);

    // Both arrays for one window of audio of channels (1 or 2) channels:
    // read(channel, out) puts the window's kAnalysisWindow samples of that
    // channel into out. Mono fills both arrays alike; stereo gives the left
    // channel to the first array and the right to the second.
    void windowLevels(int32_t channels, const std::function<void(int32_t channel, float* out)>& read, Levels& first,
                      Levels& second);

    // Both arrays for the window of clip centred on frame centre.
    void clipLevels(const AudioClip& clip, int64_t centre, Levels& first, Levels& second);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brandolis::host
