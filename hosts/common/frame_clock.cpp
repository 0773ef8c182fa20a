// SPDX-License-Identifier: MIT
// The arithmetic of frame moments, exact in integers for any rational fps.
#include "hosts/common/frame_clock.h"

#include "hosts/common/audio_analysis.h"

namespace brandolis::host {

namespace {

// a × b / c rounded down for a >= 0, split so that a × b never has to fit:
// with c a frame-rate numerator, r × b stays far inside 64 bits.
int64_t scaled(int64_t a, int64_t b, int64_t c) {
    const int64_t q = a / c;
    const int64_t r = a % c;
    return q * b + r * b / c;
}

}  // namespace

int64_t FrameClock::centreOf(int64_t k) const {
    return originAudio + scaled(k, int64_t{sampleRate} * fpsDenominator, fpsNumerator);
}

uint64_t FrameClock::timeOf(int64_t k) const {
    return originTime + static_cast<uint64_t>(scaled(k, int64_t{1000000000} * fpsDenominator, fpsNumerator));
}

int64_t FrameClock::framesBefore(int64_t end) const {
    if (end <= originAudio) return 0;
    // The first k with centreOf(k) >= end: (end - origin) × fps / rate rounded up.
    const int64_t a = end - originAudio;
    const int64_t c = int64_t{sampleRate} * fpsDenominator;
    return a / c * fpsNumerator + (a % c * fpsNumerator + c - 1) / c;
}

bool FrameClock::nextIsDue(int64_t received, bool ended) const {
    const int64_t centre = centreOf(next);
    if (ended) return centre < received;
    return centre + kAnalysisWindow / 2 <= received;
}

void FrameClock::changeFps(int32_t numerator, int32_t denominator) {
    if (numerator == fpsNumerator && denominator == fpsDenominator) return;
    originAudio = centreOf(next);
    originTime = timeOf(next);
    next = 0;
    fpsNumerator = numerator;
    fpsDenominator = denominator;
}

void FrameClock::restart(int64_t audio, uint64_t time) {
    originAudio = audio;
    originTime = time;
    next = 0;
}

int64_t FrameClock::lastFrameBefore(uint64_t time) const {
    if (time <= originTime) return -1;
    // The first k with timeOf(k) >= time, less one: (time - origin) × fps / 1 s rounded up.
    const int64_t a = static_cast<int64_t>(time - originTime);
    const int64_t c = int64_t{1000000000} * fpsDenominator;
    return a / c * fpsNumerator + (a % c * fpsNumerator + c - 1) / c - 1;
}

}  // namespace brandolis::host
