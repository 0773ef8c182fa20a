// SPDX-License-Identifier: MIT
// Which frames the audio VLC hands over makes due, and the moment on VLC's
// clock each one shows at.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "hosts/common/frame_clock.h"

namespace brandolis::vlc {

// Audio of one or two channels as it arrives, counted in audio frames from
// the first one since the last reset. Frame k of the count is centred on
// audio frame clock.centreOf(k), draws from the kAnalysisWindow samples
// around it, and shows at the date that audio frame plays at: each block
// carries the date of its first sample, so a pause, which moves the dates of
// what follows, moves the frames with it and adds none.
class FrameSchedule {
public:
    // Audio of rate and channels (1 or 2) from now on, frames at fps; forgets
    // all audio held.
    void start(int32_t rate, int32_t channels, int32_t fpsNumerator, int32_t fpsDenominator);

    // Forgets the audio held and counts from frame 0 again at the next block:
    // a seek or a flush.
    void reset();

    // frames audio frames of interleaved samples, the first playing at date
    // (microseconds on VLC's clock).
    void push(const float* samples, int64_t frames, int64_t date);

    // Whether the whole window of the next frame has arrived.
    bool nextIsDue() const;

    // The date the next frame shows at.
    int64_t nextDate() const;

    // The window of the next frame for one channel: kAnalysisWindow samples,
    // silence before the first audio frame held.
    void nextWindow(int32_t channel, float* out) const;

    // The next frame has been drawn; audio no later frame reads is dropped.
    void advance();

    int32_t channels() const { return channels_; }
    int64_t received() const { return received_; }

private:
    struct Anchor {
        int64_t audio;  // audio frame of the count
        int64_t date;   // the date it plays at
    };

    int64_t dateOf(int64_t audio) const;

    host::FrameClock clock_;
    int32_t channels_ = 1;
    std::vector<float> samples_;  // interleaved, from audio frame first_ on
    int64_t first_ = 0;
    int64_t received_ = 0;
    std::deque<Anchor> anchors_;
};

}  // namespace brandolis::vlc
