// SPDX-License-Identifier: MIT
// The FFT and the decibel mapping behind each frame's levels.
#include "hosts/common/audio_analysis.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace {

// A sine of amplitude A centred on a bin gives A × (sum of the Hann window) / 2,
// and a periodic Hann window of N samples sums to N / 2.
constexpr float kFullScaleMagnitude = kAnalysisWindow / 4.0f;

constexpr float kLevelAtFullScale = 240.0f;
constexpr float kLevelsPerDecibel = 4.0f;

}  // namespace

uint8_t levelForMagnitude(float relativeMagnitude, float gainDb) {
    if (!(relativeMagnitude > 0.0f)) return 0;
    // Scaling by 4 is exact, so with no gain this is the plain mapping to the bit.
    const float level = kLevelAtFullScale + kLevelsPerDecibel * (20.0f * std::log10(relativeMagnitude) + gainDb);
    return static_cast<uint8_t>(std::clamp(std::floor(level), 0.0f, 255.0f));
}

struct SpectrumAnalyser::Impl {
    kiss_fftr_cfg fft = nullptr;
    std::array<float, kAnalysisWindow> window{};
    std::array<float, kAnalysisWindow> windowed{};
    std::array<float, kAnalysisWindow> channel{};
    std::array<kiss_fft_cpx, kAnalysisWindow / 2 + 1> spectrum{};
    float gainDb = 0.0f;
};

SpectrumAnalyser::SpectrumAnalyser() : impl_(std::make_unique<Impl>()) {
    impl_->fft = kiss_fftr_alloc(kAnalysisWindow, 0, nullptr, nullptr);
    if (impl_->fft == nullptr) throw HostFailure("cannot set up the FFT");
    // Periodic, not symmetric: the window then sums to exactly N / 2.
    for (int32_t n = 0; n < kAnalysisWindow; ++n)
        impl_->window[n] = 0.5f - 0.5f * static_cast<float>(std::cos(2.0 * std::numbers::pi * n / kAnalysisWindow));
}

SpectrumAnalyser::~SpectrumAnalyser() { kiss_fftr_free(impl_->fft); }

void SpectrumAnalyser::setGain(float gainDb) { impl_->gainDb = gainDb; }

Levels SpectrumAnalyser::levels(const float* samples) {
    for (int32_t n = 0; n < kAnalysisWindow; ++n) impl_->windowed[n] = samples[n] * impl_->window[n];
    kiss_fftr(impl_->fft, impl_->windowed.data(), impl_->spectrum.data());
    Levels out{};
    for (size_t bin = 1; bin <= out.size(); ++bin) {
        const kiss_fft_cpx c = impl_->spectrum[bin];
        out[bin - 1] = levelForMagnitude(std::hypot(c.r, c.i) / kFullScaleMagnitude, impl_->gainDb);
    }
    return out;
}

void SpectrumAnalyser::windowLevels(int32_t channels, const std::function<void(int32_t channel, float* out)>& read,
                                    Levels& first, Levels& second) {
    read(0, impl_->channel.data());
    first = levels(impl_->channel.data());
    if (channels < 2) {
        second = first;
        return;
    }
    read(1, impl_->channel.data());
    second = levels(impl_->channel.data());
}

void SpectrumAnalyser::clipLevels(const AudioClip& clip, int64_t centre, Levels& first, Levels& second) {
    const int64_t start = centre - kAnalysisWindow / 2;
    windowLevels(
        clip.channels, [&](int32_t channel, float* out) { copyChannel(clip, channel, start, kAnalysisWindow, out); },
        first, second);
}

}  // namespace brandolis::host
