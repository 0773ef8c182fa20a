// SPDX-License-Identifier: MIT
// The calibration of the levels: what silence, a full-scale tone and a quiet
// tone read as, as the fire step's ignition bias bands see them.
#include <gtest/gtest.h>

#include <algorithm>

#include "hosts/common/audio_analysis.h"
#include "sine.h"

namespace brandolis::host::testing {
namespace {

// The module reduces the two arrays to the largest mean of a pair.
int peakLevel(const Levels& first, const Levels& second) {
    int peak = 0;
    for (size_t i = 0; i < first.size(); ++i) peak = std::max(peak, (first[i] + second[i]) / 2);
    return peak;
}

AudioClip clipOf(std::vector<float> samples, int32_t rate, int32_t channels) {
    AudioClip clip;
    clip.sampleRate = rate;
    clip.channels = channels;
    clip.samples = std::move(samples);
    return clip;
}

struct CalibrationCase {
    const char* name;
    double decibels;  // of a 1 kHz sine; below -200 means silence
    int32_t rate;
    int lowestPeak;
    int highestPeak;
};

void PrintTo(const CalibrationCase& c, std::ostream* os) { *os << c.name; }

// Peak 0-4 is the weakest ignition, 128 and up the strongest.
const CalibrationCase kCalibration[] = {
    {"silence_44k", -1000, 44100, 0, 4},    {"silence_48k", -1000, 48000, 0, 4},
    {"full_scale_44k", 0, 44100, 128, 255}, {"full_scale_48k", 0, 48000, 128, 255},
    {"minus_30dB_44k", -30, 44100, 5, 127}, {"minus_30dB_48k", -30, 48000, 5, 127},
    {"minus_30dB_96k", -30, 96000, 5, 127},
};

class Calibration : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(Calibration, PeakLevelFallsInItsBand) {
    const CalibrationCase& c = GetParam();
    const auto samples = c.decibels < -200 ? std::vector<float>(4096, 0.0f) : sine(c.decibels, 1000, c.rate, 4096);
    const AudioClip clip = clipOf(samples, c.rate, 1);
    SpectrumAnalyser analyser;
    Levels first{};
    Levels second{};
    analyser.clipLevels(clip, 2048, first, second);
    const int peak = peakLevel(first, second);
    EXPECT_GE(peak, c.lowestPeak);
    EXPECT_LE(peak, c.highestPeak);
}

INSTANTIATE_TEST_SUITE_P(Levels, Calibration, ::testing::ValuesIn(kCalibration),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Levels, MonoFillsBothArraysAlikeAndStereoKeepsItsSides) {
    SpectrumAnalyser analyser;
    Levels first{};
    Levels second{};

    analyser.clipLevels(clipOf(sine(-10, 1000, 44100, 2048), 44100, 1), 1024, first, second);
    EXPECT_EQ(first, second);
    EXPECT_GT(peakLevel(first, second), 100);

    // A tone on the left only: the first array hears it, the second nothing.
    std::vector<float> leftOnly = sine(-10, 1000, 44100, 2048, 2);
    for (size_t i = 1; i < leftOnly.size(); i += 2) leftOnly[i] = 0.0f;
    analyser.clipLevels(clipOf(leftOnly, 44100, 2), 1024, first, second);
    EXPECT_GT(*std::max_element(first.begin(), first.end()), 150);
    EXPECT_EQ(*std::max_element(second.begin(), second.end()), 0);
}

TEST(Levels, ToneLandsInItsOwnBin) {
    // 512 samples at 51.2 kHz: bins 100 Hz apart, so 5 kHz is bin 50, level 49.
    SpectrumAnalyser analyser;
    const Levels levels = analyser.levels(sine(-6, 5000, 51200, kAnalysisWindow).data());
    EXPECT_EQ(std::max_element(levels.begin(), levels.end()) - levels.begin(), 49);
}

TEST(Levels, WindowOutsideTheClipIsSilence) {
    const AudioClip clip = clipOf(sine(0, 1000, 44100, 1000), 44100, 1);
    SpectrumAnalyser analyser;
    Levels first{};
    Levels second{};
    for (int64_t centre : {int64_t{-1000}, int64_t{5000}}) {
        analyser.clipLevels(clip, centre, first, second);
        EXPECT_EQ(peakLevel(first, second), 0) << "centre " << centre;
    }
}

}  // namespace
}  // namespace brandolis::host::testing
