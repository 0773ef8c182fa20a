// SPDX-License-Identifier: MIT
// Frames from VLC's audio blocks, dated on VLC's clock.
#include "hosts/vlc/frame_schedule.h"

#include <algorithm>

#include "hosts/common/audio_analysis.h"

namespace brandolis::vlc {

namespace {
// Turns dated audio blocks into frames: push stores samples and one anchor per block, then, while
// nextIsDue holds, the caller takes nextDate and nextWindow before advance moves to the next
// frame. Positions are audio frames counted since the last reset, not vector indices: samples_
// starts at first_, and received_ is one past the newest. start comes first, as it sets the rate
// and channel count these sums use.
constexpr int64_t kHalfWindow = host::kAnalysisWindow / 2;
}

void FrameSchedule::start(int32_t rate, int32_t channels, int32_t fpsNumerator, int32_t fpsDenominator) {
    channels_ = channels;
    clock_.sampleRate = rate;
    clock_.fpsNumerator = fpsNumerator;
    clock_.fpsDenominator = fpsDenominator;
    reset();
}

void FrameSchedule::reset() {
    samples_.clear();
    anchors_.clear();
    first_ = 0;
    received_ = 0;
    clock_.restart(0, 0);
}

void FrameSchedule::push(const float* samples, int64_t frames, int64_t date) {
    if (frames <= 0) return;
    // received_ still marks this block's first sample here, so the anchor goes in before the count
    // grows.
    anchors_.push_back({received_, date});
    samples_.insert(samples_.end(), samples, samples + frames * channels_);
    received_ += frames;
}

bool FrameSchedule::nextIsDue() const { return clock_.nextIsDue(received_, false); }

int64_t FrameSchedule::dateOf(int64_t audio) const {
    // The last block that starts at or before the audio frame dates it.
    auto after = std::upper_bound(anchors_.begin(), anchors_.end(), audio,
                                  [](int64_t a, const Anchor& anchor) { return a < anchor.audio; });
    // Needs at least one block pushed; audio before the first anchor is dated backwards from it.
    const Anchor& anchor = after == anchors_.begin() ? anchors_.front() : *(after - 1);
    // At 48000 Hz, 480 frames past the anchor add 480 * 1000000 / 48000 = 10000 microseconds.
    return anchor.date + (audio - anchor.audio) * 1000000 / clock_.sampleRate;
}

int64_t FrameSchedule::nextDate() const { return dateOf(clock_.centreOf(clock_.next)); }

void FrameSchedule::nextWindow(int32_t channel, float* out) const {
    const int64_t begin = clock_.centreOf(clock_.next) - kHalfWindow;
    for (int64_t i = 0; i < host::kAnalysisWindow; ++i) {
        const int64_t audio = begin + i;
        const bool held = audio >= first_ && audio < received_;
        out[i] = held ? samples_[static_cast<size_t>((audio - first_) * channels_ + channel)] : 0.0f;
    }
}

void FrameSchedule::advance() {
    clock_.advance();
    // An early window can begin before first_; the max keeps the drop from going negative.
    const int64_t keepFrom = std::max(first_, clock_.centreOf(clock_.next) - kHalfWindow);
    // Drop in large steps, so that the copy is rare.
    if (keepFrom - first_ >= 4096) {
        samples_.erase(samples_.begin(), samples_.begin() + (keepFrom - first_) * channels_);
        first_ = keepFrom;
        while (anchors_.size() > 1 && anchors_[1].audio <= first_) anchors_.pop_front();
    }
}

}  // namespace brandolis::vlc
