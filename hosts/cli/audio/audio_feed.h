// SPDX-License-Identifier: MIT
// The samples the live fire listens to: a clip being played, or what a
// capture device hands in. Shared between SDL's audio thread and the frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "hosts/common/audio_clip.h"

namespace brandolis::host {

// Playback: SDL's callback takes the clip from position on; frames read the
// window that is being heard now.
struct PlaybackFeed {
    const AudioClip* clip = nullptr;
    std::atomic<int64_t> position{0};   // audio frames handed to the device so far
    std::atomic<uint64_t> filledAt{0};  // when they were last handed, in steady-clock nanoseconds

    bool finished() const { return !clip->loops && position.load() >= clip->frameCount(); }
};

// Fills an interleaved float buffer of frames × clip channels for SDL.
void fillPlayback(PlaybackFeed& feed, float* out, int32_t frames);

// Capture: the newest samples, kept in a ring. Writers and readers hold SDL's
// audio device lock.
struct CaptureFeed {
    int32_t deviceChannels = 0;
    int32_t channels = 0;     // the first one or two of the device's
    std::vector<float> ring;  // ringFrames × channels
    int64_t written = 0;      // frames ever written

    void reset(int32_t deviceChannelCount, int32_t ringFrames);
    void push(const float* interleaved, int32_t frames);
    // The count frames of channel that end skip frames before the newest,
    // oldest first; silence before the first and for what the ring no longer
    // holds.
    void copyLatest(int32_t channel, int32_t count, float* out, int64_t skip = 0) const;
};

}  // namespace brandolis::host
