// SPDX-License-Identifier: MIT
// Placing packets of audio on OBS's clock and cutting windows out of them.
#include "hosts/obs/audio_ring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace brandolis::obs {

namespace {

constexpr int64_t kSecond = 1000000000;
// Stamps of consecutive packets are rounded to the nanosecond, and some
// sources round to the microsecond: a run goes on within this.
constexpr int64_t kStampSlack = 2000000;
// A packet whose first sample would sound this long before it arrived means
// the audio stalled: it starts a run of its own.
constexpr int64_t kLateLimit = 250000000;

int64_t signedDifference(uint64_t a, uint64_t b) { return static_cast<int64_t>(a - b); }

}  // namespace

std::vector<host::Speaker> obsSpeakers(int32_t channels) {
    using enum host::Speaker;
    switch (channels) {
        case 3: return {FrontLeft, FrontRight, LowFrequency};
        case 4: return {FrontLeft, FrontRight, Centre, Centre};  // the rear centre as a centre
        case 5: return {FrontLeft, FrontRight, Centre, LowFrequency, Centre};
        case 6: return {FrontLeft, FrontRight, Centre, LowFrequency, SurroundLeft, SurroundRight};
        case 8:
            return {FrontLeft,    FrontRight,    Centre,       LowFrequency,
                    SurroundLeft, SurroundRight, SurroundLeft, SurroundRight};
        default: return host::defaultSpeakers(channels);
    }
}

int64_t sampleAt(uint64_t moment, uint64_t anchor, int32_t sampleRate) {
    const int64_t offset = signedDifference(moment, anchor);
    const int64_t product = offset / kSecond * sampleRate + offset % kSecond * sampleRate / kSecond;
    // Round towards minus infinity before the anchor, as after it.
    if (offset < 0 && (offset % kSecond * sampleRate) % kSecond != 0) return product - 1;
    return product;
}

AudioRing::AudioRing(int32_t capacity) : capacity_(capacity) {
    samples_[0].assign(static_cast<size_t>(capacity), 0.0f);
    samples_[1].assign(static_cast<size_t>(capacity), 0.0f);
}

void AudioRing::reset() {
    std::lock_guard lock(mutex_);
    channels_ = 0;
    sampleRate_ = 0;
    received_ = 0;
    runStart_ = 0;
}

void AudioRing::push(const float* const* planes, int32_t channels, int32_t frames, int32_t sampleRate, uint64_t stamp,
                     uint64_t arrival, float gain) {
    if (frames <= 0 || channels <= 0 || sampleRate <= 0) return;
    const bool folds = channels > 2;
    if (folds && channels != foldedChannels_) {
        fold_ = host::stereoWeights(obsSpeakers(channels));
        foldedChannels_ = channels;
    }
    channels = std::min(channels, 2);
    std::lock_guard lock(mutex_);
    const bool follows = channels_ == channels && sampleRate_ == sampleRate &&
                         std::abs(signedDifference(stamp, nextStamp_)) <= kStampSlack;
    const uint64_t sounds =
        runArrival_ + static_cast<uint64_t>((received_ - runStart_) * kSecond / std::max(sampleRate, 1));
    if (!follows || signedDifference(arrival, sounds) > kLateLimit) {
        channels_ = channels;
        sampleRate_ = sampleRate;
        runStart_ = received_;
        runStamp_ = stamp;
        runArrival_ = arrival;
    }
    nextStamp_ = stamp + static_cast<uint64_t>(int64_t{frames} * kSecond / sampleRate);
    // Only the last capacity samples of a packet larger than the ring matter.
    const int32_t skip = std::max(0, frames - capacity_);
    received_ += skip;
    for (int32_t n = skip; n < frames; ++n, ++received_) {
        const size_t slot = static_cast<size_t>(received_ % capacity_);
        if (folds) {
            const host::StereoSample mixed = host::downmixFrame(planes, n, fold_);
            samples_[0][slot] = mixed.left * gain;
            samples_[1][slot] = mixed.right * gain;
            continue;
        }
        for (int32_t c = 0; c < channels; ++c) samples_[c][slot] = planes[c] == nullptr ? 0.0f : planes[c][n] * gain;
    }
}

void AudioRing::window(uint64_t moment, Window& out) {
    std::lock_guard lock(mutex_);
    out.channels = channels_;
    out.runStamp = runStamp_;
    if (channels_ == 0) {
        out.centre = 0;
        out.complete = false;
        out.early = false;
        std::memset(out.samples, 0, sizeof out.samples);
        return;
    }
    out.centre = sampleAt(moment, runArrival_, sampleRate_);
    const int64_t latest = received_ - runStart_ - host::kAnalysisWindow / 2;
    out.early = out.centre > latest && latest >= host::kAnalysisWindow / 2;
    if (out.early) out.centre = latest;
    const int64_t first = runStart_ + out.centre - host::kAnalysisWindow / 2;
    const int64_t end = first + host::kAnalysisWindow;
    // Held: the current run's samples still in the ring.
    const int64_t heldFrom = std::max(runStart_, received_ - capacity_);
    out.complete = first >= heldFrom && end <= received_;
    for (int32_t c = 0; c < 2; ++c) {
        const int32_t from = c < channels_ ? c : 0;
        for (int32_t n = 0; n < host::kAnalysisWindow; ++n) {
            const int64_t index = first + n;
            out.samples[c][n] =
                index >= heldFrom && index < received_ ? samples_[from][static_cast<size_t>(index % capacity_)] : 0.0f;
        }
    }
}

}  // namespace brandolis::obs
