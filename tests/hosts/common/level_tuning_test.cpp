// SPDX-License-Identifier: MIT
// The delay and gain knobs: what they accept, and that a gain is the same as
// a louder recording, while no gain changes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hosts/common/audio_analysis.h"
#include "hosts/common/host_error.h"
#include "hosts/common/level_tuning.h"
#include "sine.h"

namespace brandolis::host::testing {
namespace {

TEST(LevelTuning, DelaysAcceptedAndRefused) {
    const struct {
        const char* text;
        int32_t value;
    } accepted[] = {{"0", 0}, {"200", 200}, {"+200", 200}, {"-150", -150}, {"5000", 5000}, {"-5000", -5000}};
    for (const auto& c : accepted) EXPECT_EQ(parseDelayMs("--delay", c.text), c.value) << c.text;
    for (const char* text : {"", "+", "-", "5001", "-5001", "1.5", "20ms", "abc", "99999999999"})
        EXPECT_THROW(parseDelayMs("--delay", text), UsageError) << '"' << text << '"';
}

TEST(LevelTuning, GainsAcceptedAndRefused) {
    const struct {
        const char* text;
        float value;
    } accepted[] = {{"0", 0.0f}, {"12", 12.0f}, {"+6.5", 6.5f}, {"-30", -30.0f}, {"30", 30.0f}, {"-0.25", -0.25f}};
    for (const auto& c : accepted) EXPECT_EQ(parseGainDb("--gain", c.text), c.value) << c.text;
    for (const char* text : {"", "+", "30.01", "-31", "12dB", "nan", "inf", "1e1", "abc"})
        EXPECT_THROW(parseGainDb("--gain", text), UsageError) << '"' << text << '"';
}

TEST(LevelTuning, RefusalNamesTheOption) {
    try {
        parseGainDb("--gain", "40");
        FAIL() << "40 dB accepted";
    } catch (const UsageError& error) {
        EXPECT_NE(std::string(error.what()).find("--gain 40"), std::string::npos) << error.what();
    }
}

TEST(LevelTuning, DelayInAudioFrames) {
    EXPECT_EQ(delayedCentre(48000, 48000, 200), 48000 - 9600);
    EXPECT_EQ(delayedCentre(0, 48000, -200), 9600);
    EXPECT_EQ(delayedCentre(1000, 44100, 0), 1000);
    // 1 ms at 44.1 kHz is 44.1 frames: the nearest whole frame.
    EXPECT_EQ(delayFrames(44100, 1), 44);
    EXPECT_EQ(delayFrames(44100, -3), -132);
}

// A quiet track read with +12 dB gives what the track 12 dB louder gives:
// the same bin for bin, give or take the one level a rounding may cost.
TEST(LevelTuning, GainReadsAsALouderTrack) {
    for (const double quiet : {-52.0, -42.0, -32.0}) {
        const std::vector<float> soft = sine(quiet, 1000, 48000, kAnalysisWindow);
        const std::vector<float> loud = sine(quiet + 12, 1000, 48000, kAnalysisWindow);
        SpectrumAnalyser boosted;
        boosted.setGain(12.0f);
        SpectrumAnalyser plain;
        const Levels fromGain = boosted.levels(soft.data());
        const Levels fromLoud = plain.levels(loud.data());
        const Levels unboosted = plain.levels(soft.data());
        int raised = 0;
        for (size_t bin = 0; bin < fromGain.size(); ++bin) {
            EXPECT_LE(std::abs(fromGain[bin] - fromLoud[bin]), 1) << quiet << " dB, bin " << bin;
            raised += fromGain[bin] > unboosted[bin];
        }
        EXPECT_GT(raised, 0) << quiet << " dB: the gain changed nothing";
    }
}

TEST(LevelTuning, NoGainIsThePlainMapping) {
    SpectrumAnalyser plain;
    SpectrumAnalyser zero;
    zero.setGain(0.0f);
    for (const double decibels : {-70.0, -45.5, -20.0, -3.0, 0.0}) {
        const std::vector<float> tone = sine(decibels, 3000, 44100, kAnalysisWindow);
        EXPECT_EQ(zero.levels(tone.data()), plain.levels(tone.data())) << decibels << " dB";
    }
    for (float magnitude = 1e-4f; magnitude < 2.0f; magnitude *= 1.01f)
        ASSERT_EQ(levelForMagnitude(magnitude, 0.0f), levelForMagnitude(magnitude)) << magnitude;
}

// The gain moves the mapping by exactly 4 levels a decibel, clamped as ever.
TEST(LevelTuning, GainShiftsTheMappingAndClamps) {
    EXPECT_EQ(levelForMagnitude(0.1f, 0.0f), 160);  // -20 dB
    EXPECT_EQ(levelForMagnitude(0.1f, 10.0f), 200);
    EXPECT_EQ(levelForMagnitude(0.1f, -30.0f), 40);
    EXPECT_EQ(levelForMagnitude(1.0f, 30.0f), 255);
    EXPECT_EQ(levelForMagnitude(0.001f, -30.0f), 0);
    EXPECT_EQ(levelForMagnitude(0.0f, 30.0f), 0);  // silence stays silence
}

}  // namespace
}  // namespace brandolis::host::testing
