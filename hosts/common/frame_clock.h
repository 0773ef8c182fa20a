// SPDX-License-Identifier: MIT
// When a host's frames fall due: frame k is shown at k/fps of stream time and
// takes its levels from the window of audio centred on its own moment, for
// any rational fps, whatever size the audio arrives in. Exact in integers.
#pragma once

#include <cstdint>

namespace brandolis::host {

struct FrameClock {
    int32_t sampleRate = 0;
    int32_t fpsNumerator = 25;
    int32_t fpsDenominator = 1;
    // Frame 0 of the count: its audio frame (counted from the first one the
    // host has) and its stream time in nanoseconds.
    int64_t originAudio = 0;
    uint64_t originTime = 0;
    int64_t next = 0;  // the next frame to draw

    // The audio frame at the centre of frame k: floor(k × rate / fps) on from
    // the origin.
    int64_t centreOf(int64_t k) const;

    // The stream time of frame k: floor(k / fps) on from the origin.
    uint64_t timeOf(int64_t k) const;

    // How many frames have their centre before audio frame end: a clip of
    // that many audio frames gives this many frames.
    int64_t framesBefore(int64_t end) const;

    // Whether the next frame can be drawn once received audio frames are in:
    // its whole window has arrived, or the audio has ended after its centre.
    bool nextIsDue(int64_t received, bool ended) const;

    // Counts on at a new frame rate from the next frame's moment.
    void changeFps(int32_t numerator, int32_t denominator);

    // The next frame has been drawn.
    void advance() { ++next; }

    // Audio of a new rate from now on; the count starts again with restart.
    void changeSampleRate(int32_t rate) { sampleRate = rate; }

    // Counts from frame 0 again, placed at audio frame audio and stream time
    // time.
    void restart(int64_t audio, uint64_t time);

    // The index of the last frame whose stream time lies before time (-1 when
    // none does), for a host that goes through the frames backwards.
    int64_t lastFrameBefore(uint64_t time) const;
};

}  // namespace brandolis::host
