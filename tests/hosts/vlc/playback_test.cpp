// SPDX-License-Identifier: MIT
// The fire as VLC plays audio: frames in step with the sound, brighter for
// louder audio, the module's own frames for silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "vlc_test_support.h"

namespace brandolis::vlc::testing {
namespace {

constexpr int32_t kFps = 30;
constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
// The rows near the bottom, where a flare starts.
constexpr size_t kBottom = static_cast<size_t>(kWidth) * (kHeight - 10);

const Look kSmall;

TEST(VlcPlayback, SilenceGivesTheModulesLevelZeroFrames) {
    Scratch scratch;
    const Pictures pictures = playOne(scratch, silence(44100, 2, 3.0), kSmall.options());
    ASSERT_EQ(pictures.width, kWidth);
    ASSERT_EQ(pictures.height, kHeight);
    // Every frame of the sound is written but for those still ahead of the
    // sound when it ends.
    ASSERT_GE(pictures.frames.size(), 50u);
    EXPECT_EQ(firstDeparture(pictures.frames, kSmall), -1);
}

TEST(VlcPlayback, ClicksFlareInTheirFrames) {
    Scratch scratch;
    const std::vector<double> times = {0.5, 1.5, 2.5};
    const Pictures pictures = playOne(scratch, clicks(48000, 4.0, times, 0.1), kSmall.options());
    ASSERT_GE(pictures.frames.size(), 80u);
    // Up to the first click the fire is the module's own at level 0.
    const int departure = firstDeparture(pictures.frames, kSmall);
    std::printf("first frame off the level-0 fire: %d (click at frame %.1f)\n", departure, times[0] * kFps);
    EXPECT_NEAR(departure, times[0] * kFps, 1.01);
    // Each click brightens the bottom rows at once, more than the fire moves
    // by itself in between.
    std::string figures;
    for (double time : times) {
        const auto frame = static_cast<size_t>(time * kFps);
        const double before = brightness(pictures.frames[frame - 2], kBottom);
        const double after = brightness(pictures.frames[frame + 2], kBottom);
        figures += std::to_string(frame) + ": " + std::to_string(before) + " -> " + std::to_string(after) + "; ";
        EXPECT_GT(after, before + 15) << "click at frame " << frame;
    }
    std::printf("bottom rows two frames before and after each click: %s\n", figures.c_str());
}

// The mean brightness of a run's frames from its second second on.
double meanBrightness(const Pictures& pictures) {
    double sum = 0;
    size_t count = 0;
    for (size_t i = kFps; i < pictures.frames.size(); ++i, ++count) sum += brightness(pictures.frames[i]);
    return count == 0 ? 0 : sum / static_cast<double>(count);
}

TEST(VlcPlayback, LoudAudioBurnsBrighterThanQuiet) {
    Scratch loudScratch;
    Scratch quietScratch;
    const Pictures loud = playOne(loudScratch, tone(44100, 2, 3.0, -3, 440), kSmall.options());
    const Pictures quiet = playOne(quietScratch, tone(44100, 2, 3.0, -40, 440), kSmall.options());
    ASSERT_GE(loud.frames.size(), 50u);
    ASSERT_GE(quiet.frames.size(), 50u);
    const double loudMean = meanBrightness(loud);
    const double quietMean = meanBrightness(quiet);
    std::printf("mean brightness: -3 dB %.2f, -40 dB %.2f\n", loudMean, quietMean);
    EXPECT_GT(loudMean, quietMean * 1.4);
}

}  // namespace
}  // namespace brandolis::vlc::testing
