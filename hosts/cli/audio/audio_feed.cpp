// SPDX-License-Identifier: MIT
// Moving samples between SDL's audio thread and the frames.
#include "hosts/cli/audio/audio_feed.h"

#include <algorithm>

namespace brandolis::host {

// The position is loaded once and stored once, so other threads see it move by whole buffers. It
// is never wrapped: a looping clip takes the remainder for each frame, and a finished one runs on
// into silence. With 100 frames, position 90 and 32 requested, 10 are sound, 22 are zeros and
// position becomes 122.
void fillPlayback(PlaybackFeed& feed, float* out, int32_t frames) {
    const AudioClip& clip = *feed.clip;
    const int64_t total = clip.frameCount();
    int64_t position = feed.position.load();
    for (int32_t i = 0; i < frames; ++i, ++position) {
        const int64_t frame = clip.loops ? position % total : position;
        for (int32_t c = 0; c < clip.channels; ++c)
            *out++ = frame < total ? clip.samples[static_cast<size_t>(frame * clip.channels + c)] : 0.0f;
    }
    feed.position.store(position);
}

// Must run before push or copyLatest, which divide by channels.
void CaptureFeed::reset(int32_t deviceChannelCount, int32_t ringFrames) {
    deviceChannels = deviceChannelCount;
    channels = std::min(deviceChannelCount, 2);
    ring.assign(static_cast<size_t>(ringFrames) * channels, 0.0f);
    written = 0;
}

void CaptureFeed::push(const float* interleaved, int32_t frames) {
    const int64_t ringFrames = static_cast<int64_t>(ring.size()) / channels;
    for (int32_t i = 0; i < frames; ++i, ++written) {
        const size_t slot = static_cast<size_t>(written % ringFrames) * channels;
        // Steps through the input by the device's channel count, dropping channels beyond those
        // kept.
        for (int32_t c = 0; c < channels; ++c) ring[slot + c] = interleaved[i * deviceChannels + c];
    }
}

void CaptureFeed::copyLatest(int32_t channel, int32_t count, float* out, int64_t skip) const {
    const int64_t ringFrames = static_cast<int64_t>(ring.size()) / channels;
    for (int32_t i = 0; i < count; ++i) {
        // With written 10, a ring of 4 frames, skip 1 and count 4, this asks for frames 5 to 8;
        // the ring holds 6 to 9, so frame 5 becomes silence.
        const int64_t frame = written - skip - count + i;
        out[i] = frame >= 0 && frame >= written - ringFrames
                     ? ring[static_cast<size_t>(frame % ringFrames) * channels + channel]
                     : 0.0f;
    }
}

}  // namespace brandolis::host
