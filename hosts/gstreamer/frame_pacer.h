// When the element's frames fall due: one per 1/fps of stream time, whatever
// size the audio arrives in, each taking its levels from the window of audio
// centred on its own moment.
#pragma once

#include <cstdint>

namespace brandolis::gst {

struct FramePacer {
    int32_t sampleRate = 0;
    int32_t fpsNumerator = 25;
    int32_t fpsDenominator = 1;
    // Frame 0 of the count: its audio frame (counted from the first one
    // received) and its stream time in nanoseconds.
    int64_t originAudio = 0;
    uint64_t originTime = 0;
    int64_t next = 0;  // the next frame to draw

    // The audio frame at the centre of frame k: floor(k × rate / fps) on from
    // the origin, the moment `brandolis render` uses.
    int64_t centreOf(int64_t k) const;

    // The stream time of frame k: floor(k / fps) on from the origin.
    uint64_t timeOf(int64_t k) const;

    // Whether the next frame can be drawn once received audio frames are in:
    // its whole window has arrived, or the stream has ended after its centre.
    bool nextIsDue(int64_t received, bool ended) const;

    // Counts on at a new frame rate from the next frame's moment.
    void changeFps(int32_t numerator, int32_t denominator);
};

}  // namespace brandolis::gst
