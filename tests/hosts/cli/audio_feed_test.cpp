// SPDX-License-Identifier: MIT
// The samples between SDL's audio thread and the frames: a clip handed out in
// order, and a capture ring that gives the newest window, or one a delay
// before it, with silence for what it never had or no longer holds.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "hosts/cli/audio/audio_feed.h"

namespace brandolis::host::testing {
namespace {

// Frame i of channel c holds 1000 i + c, so any sample names its place.
std::vector<float> numbered(int32_t first, int32_t frames, int32_t channels) {
    std::vector<float> samples;
    for (int32_t i = first; i < first + frames; ++i)
        for (int32_t c = 0; c < channels; ++c) samples.push_back(static_cast<float>(1000 * i + c));
    return samples;
}

std::vector<float> latest(const CaptureFeed& feed, int32_t channel, int32_t count, int64_t skip) {
    std::vector<float> out(static_cast<size_t>(count), -1.0f);
    feed.copyLatest(channel, count, out.data(), skip);
    return out;
}

TEST(AudioFeed, CaptureGivesTheWindowASkipBeforeTheNewest) {
    CaptureFeed feed;
    feed.reset(3, 16);  // a device of three channels: the first two are kept
    ASSERT_EQ(feed.channels, 2);
    // Written in uneven pieces that wrap the ring.
    int32_t written = 0;
    for (const int32_t piece : {5, 7, 3, 9}) {
        const std::vector<float> samples = numbered(written, piece, 3);
        feed.push(samples.data(), piece);
        written += piece;
    }
    ASSERT_EQ(feed.written, 24);
    const struct {
        int32_t channel;
        int32_t count;
        int64_t skip;
        std::vector<float> expected;
    } cases[] = {
        {0, 4, 0, {20000, 21000, 22000, 23000}},
        {1, 4, 0, {20001, 21001, 22001, 23001}},
        {0, 3, 5, {16000, 17000, 18000}},
        // The oldest frame the ring still holds is 8; before it, silence.
        {0, 4, 14, {0, 0, 8000, 9000}},
        {1, 2, 30, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(latest(feed, c.channel, c.count, c.skip), c.expected)
            << "channel " << c.channel << ", " << c.count << " frames, skip " << c.skip;
}

TEST(AudioFeed, CaptureBeforeAnythingIsSilence) {
    CaptureFeed feed;
    feed.reset(1, 8);
    EXPECT_EQ(latest(feed, 0, 4, 0), std::vector<float>(4, 0.0f));
    const std::vector<float> two = numbered(0, 2, 1);
    feed.push(two.data(), 2);
    EXPECT_EQ(latest(feed, 0, 4, 0), (std::vector<float>{0, 0, 0, 1000}));
}

TEST(AudioFeed, PlaybackHandsOutTheClipThenSilenceOrLoops) {
    AudioClip clip;
    clip.sampleRate = 8000;
    clip.channels = 2;
    clip.samples = numbered(0, 5, 2);
    PlaybackFeed feed;
    feed.clip = &clip;
    std::vector<float> out(8, -1.0f);
    fillPlayback(feed, out.data(), 4);
    EXPECT_EQ(out, numbered(0, 4, 2));
    EXPECT_FALSE(feed.finished());
    fillPlayback(feed, out.data(), 4);
    EXPECT_EQ(out, (std::vector<float>{4000, 4001, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(feed.finished());

    clip.loops = true;
    feed.position = 3;
    fillPlayback(feed, out.data(), 4);
    EXPECT_EQ(out, (std::vector<float>{3000, 3001, 4000, 4001, 0, 1, 1000, 1001}));
    EXPECT_FALSE(feed.finished());
}

}  // namespace
}  // namespace brandolis::host::testing
