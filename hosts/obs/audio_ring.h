// SPDX-License-Identifier: MIT
// The hand-over between the thread that delivers a source's audio and the
// video thread that draws: the last second or so of samples, placed on OBS's
// clock, behind one short lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "hosts/common/audio_analysis.h"
#include "hosts/common/stereo_downmix.h"

namespace brandolis::obs {

// One frame's window as the video thread takes it out.
struct Window {
    int32_t channels = 0;  // 0: no audio has arrived since the last reset
    // Where the window's centre lies: the index of its sample counted from the
    // first one of the run it belongs to, and that run's first packet's own
    // timestamp (as the audio source stamped it), so that anyone who saw the
    // same packets can find the same samples.
    int64_t centre = 0;
    uint64_t runStamp = 0;
    bool complete = false;  // every sample of the window was held
    bool early = false;     // moved back: the frame's moment came before its window had arrived
    float samples[2][host::kAnalysisWindow] = {};
};

// Audio arrives in packets stamped on the audio source's own timeline, which
// is not OBS's. A run of packets whose stamps follow on from each other is
// anchored once, at its first packet: that packet's first sample is taken to
// sound at the moment it arrived on OBS's clock, and every later sample at its
// distance in samples from it, so the mapping never jitters with the delivery.
// A packet whose stamp does not follow on, or that comes so late that it
// would sound well in the past, starts a new run.
class AudioRing {
public:
    // capacity samples per channel are kept; allocated here, never again.
    explicit AudioRing(int32_t capacity = 1 << 16);

    // Forgets all audio (the source was unbound or changed).
    void reset();

    // A packet of frames samples per channel (planar, in OBS's speaker order
    // for that many channels; more than two are folded into stereo by the
    // shared downmix, as the other hosts fold a file), its stamp on the
    // source's timeline, arriving at arrival on OBS's clock; gain multiplies
    // every sample (0 for a muted source). Audio thread.
    void push(const float* const* planes, int32_t channels, int32_t frames, int32_t sampleRate, uint64_t stamp,
              uint64_t arrival, float gain);

    // The kAnalysisWindow samples per channel centred on moment on OBS's clock;
    // samples not (or no longer) held read as silence. Audio is often
    // delivered just in time, so the end of a frame's window may not have
    // arrived yet: then the window is the run's latest samples instead, a few
    // milliseconds earlier, rather than one that ends in silence and makes the
    // fire flicker. Video thread.
    void window(uint64_t moment, Window& out);

private:
    std::mutex mutex_;
    std::vector<float> samples_[2];
    int32_t capacity_;
    int32_t channels_ = 0;
    int32_t sampleRate_ = 0;
    int64_t received_ = 0;     // samples per channel since the reset
    int64_t runStart_ = 0;     // index of the current run's first sample
    uint64_t runStamp_ = 0;    // its packet's stamp
    uint64_t runArrival_ = 0;  // its moment on OBS's clock
    uint64_t nextStamp_ = 0;   // the stamp a following packet would carry
    // The downmix of the last packet of more than two channels: pushes only.
    int32_t foldedChannels_ = 0;
    std::vector<host::StereoWeights> fold_;
};

// The speakers of OBS's audio of channels channels, in its order: 2.1, 4.0
// and 4.1 for three to five, 5.1 for six, 7.1 for eight.
std::vector<host::Speaker> obsSpeakers(int32_t channels);

// The sample of a run at a moment on OBS's clock: floor((moment - anchor) ×
// rate / 1 s), negative before the anchor.
int64_t sampleAt(uint64_t moment, uint64_t anchor, int32_t sampleRate);

}  // namespace brandolis::obs
