// SPDX-License-Identifier: MIT
// Multichannel files reach both sides whole: the downmix weights, and a 5.1
// file with its sound only in the centre read back through the loader.
#include <gtest/gtest.h>

#include "host_test_support.h"
#include "hosts/cli/audio/audio_file.h"
#include "hosts/common/audio_analysis.h"
#include "hosts/common/audio_clip.h"
#include "hosts/common/stereo_downmix.h"

namespace brandolis::host::testing {
namespace {

// Checks the stereo mix in three steps: the weights for given speaker layouts, the layouts assumed
// from a channel count alone, and a file taken through the loader to the spectrum levels. Weights
// are listed in the order of the speakers, one left and right pair per channel, and the same pairs
// drive the mixing of interleaved samples. This constant, 1 over the square root of 2, is the
// share a centre or surround channel has before scaling.
constexpr float k3dB = 0.70710678f;

TEST(StereoDownmix, WeightsByTheUsualRules) {
    using enum Speaker;
    // Each side's weights are summed and all are divided by the larger sum. For 5.1 that is 1 + 2
    // * 0.7071 = 2.4142, so a front keeps 0.414 and the centre and surrounds 0.293. In the
    // lopsided layout the right side is divided by the left's 1.7071 too, which keeps the balance
    // between the sides.
    const struct {
        const char* name;
        std::vector<Speaker> speakers;
        std::vector<StereoWeights> weights;
    } cases[] = {
        {"stereo stays as it is", {FrontLeft, FrontRight}, {{1, 0}, {0, 1}}},
        {"3.0: centre to both at -3 dB, then scaled to full scale",
         {FrontLeft, FrontRight, Centre},
         {{1 / (1 + k3dB), 0}, {0, 1 / (1 + k3dB)}, {k3dB / (1 + k3dB), k3dB / (1 + k3dB)}}},
        {"5.1: low frequencies left out",
         defaultSpeakers(6),
         {{1 / (1 + 2 * k3dB), 0},
          {0, 1 / (1 + 2 * k3dB)},
          {k3dB / (1 + 2 * k3dB), k3dB / (1 + 2 * k3dB)},
          {0, 0},
          {k3dB / (1 + 2 * k3dB), 0},
          {0, k3dB / (1 + 2 * k3dB)}}},
        {"lopsided layouts are scaled by their louder side",
         {FrontLeft, SurroundLeft, FrontRight},
         {{1 / (1 + k3dB), 0}, {k3dB / (1 + k3dB), 0}, {0, 1 / (1 + k3dB)}}},
    };
    for (const auto& c : cases) {
        const std::vector<StereoWeights> weights = stereoWeights(c.speakers);
        ASSERT_EQ(weights.size(), c.weights.size()) << c.name;
        for (size_t i = 0; i < weights.size(); ++i) {
            EXPECT_NEAR(weights[i].left, c.weights[i].left, 1e-6) << c.name << ", channel " << i;
            EXPECT_NEAR(weights[i].right, c.weights[i].right, 1e-6) << c.name << ", channel " << i;
        }
    }
}

TEST(StereoDownmix, DefaultLayoutsForEveryCount) {
    EXPECT_EQ(defaultSpeakers(6)[3], Speaker::LowFrequency);
    EXPECT_EQ(defaultSpeakers(8)[7], Speaker::SurroundRight);
    EXPECT_EQ(defaultSpeakers(10).size(), 10u);
    EXPECT_EQ(defaultSpeakers(10)[9], Speaker::Centre);
    // Full scale on every channel at once never goes past full scale.
    for (int32_t channels = 3; channels <= 12; ++channels) {
        std::vector<float> frame(static_cast<size_t>(channels), 1.0f);
        std::vector<float> out;
        // With 1.0 on each channel, an output sample is simply the sum of that side's weights, so
        // the limit of 1 tests the scaling itself; the 1e-6 allows for float rounding.
        downmixToStereo(frame.data(), 1, stereoWeights(defaultSpeakers(channels)), out);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_LE(out[0], 1.0f + 1e-6f) << channels;
        EXPECT_LE(out[1], 1.0f + 1e-6f) << channels;
        EXPECT_GT(out[0], 0.0f) << channels;
    }
}

TEST(StereoDownmix, CentreOnlyFileIsHeardAndSeenOnBothSides) {
    ScratchDirectory scratch;
    const int32_t rate = 48000;
    const std::vector<float> tone = sine(-6, 1000, rate, rate / 2);
    std::vector<float> surround(tone.size() * 6, 0.0f);
    // Samples are interleaved six to a frame, and slot 2 is the centre in the default 5.1 order.
    // The file is written as float so that no 16-bit rounding blurs the comparison below.
    for (size_t frame = 0; frame < tone.size(); ++frame) surround[frame * 6 + 2] = tone[frame];
    writeSound(scratch / "centre.wav", surround, rate, 6, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    const AudioClip clip = loadAudioClip(scratch / "centre.wav");
    ASSERT_EQ(clip.channels, 2);
    ASSERT_EQ(clip.frameCount(), static_cast<int64_t>(tone.size()));
    const float weight = k3dB / (1 + 2 * k3dB);
    // The tone repeats every 48 frames and 997 shares no factor with 48, so the samples checked
    // fall on different points of the wave.
    for (size_t frame = 0; frame < tone.size(); frame += 997) {
        EXPECT_NEAR(clip.samples[frame * 2], tone[frame] * weight, 1e-5);
        EXPECT_EQ(clip.samples[frame * 2], clip.samples[frame * 2 + 1]);
    }
    // The levels see it too, equally on both arrays.
    SpectrumAnalyser analyser;
    Levels first{};
    Levels second{};
    // Halfway is 0.25 s into a 0.5 s tone, away from the silence beyond either end.
    analyser.clipLevels(clip, clip.frameCount() / 2, first, second);
    EXPECT_EQ(first, second);
    EXPECT_GT(*std::max_element(first.begin(), first.end()), 150);
}

}  // namespace
}  // namespace brandolis::host::testing
