// The arithmetic of frame moments, exact in integers for any rational fps.
#include "hosts/gstreamer/frame_pacer.h"

#include "hosts/common/audio_analysis.h"

namespace brandolis::gst {

namespace {

// a × b / c rounded down for a >= 0, split so that a × b never has to fit:
// with c a frame-rate numerator, r × b stays far inside 64 bits.
int64_t scaled(int64_t a, int64_t b, int64_t c) {
    const int64_t q = a / c;
    const int64_t r = a % c;
    return q * b + r * b / c;
}

}  // namespace

int64_t FramePacer::centreOf(int64_t k) const {
    return originAudio + scaled(k, int64_t{sampleRate} * fpsDenominator, fpsNumerator);
}

uint64_t FramePacer::timeOf(int64_t k) const {
    return originTime + static_cast<uint64_t>(scaled(k, int64_t{1000000000} * fpsDenominator, fpsNumerator));
}

bool FramePacer::nextIsDue(int64_t received, bool ended) const {
    const int64_t centre = centreOf(next);
    if (ended) return centre < received;
    return centre + host::kAnalysisWindow / 2 <= received;
}

void FramePacer::changeFps(int32_t numerator, int32_t denominator) {
    if (numerator == fpsNumerator && denominator == fpsDenominator) return;
    originAudio = centreOf(next);
    originTime = timeOf(next);
    next = 0;
    fpsNumerator = numerator;
    fpsDenominator = denominator;
}

}  // namespace brandolis::gst
