// SPDX-License-Identifier: MIT
// The levels of real music, here the program's built-in beat: raising the
// gain of a passage never lowers a bin.
#include <gtest/gtest.h>

#include <vector>

#include "hosts/cli/audio/builtin_beat.h"
#include "hosts/common/audio_analysis.h"
#include "sine.h"

namespace brandolis::host::testing {
namespace {

TEST(Levels, LouderNeverLowersABin) {
    const AudioClip beat = makeBuiltinBeat();
    std::vector<std::vector<float>> windows = {
        sine(-30, 1000, 44100, kAnalysisWindow),
        sine(-55, 3000, 44100, kAnalysisWindow),
    };
    // The beat's loud and quiet passages.
    for (double seconds : {0.7, 2.2, 3.1, 5.0}) {
        std::vector<float> window(kAnalysisWindow);
        copyChannel(beat, 0, static_cast<int64_t>(seconds * beat.sampleRate), kAnalysisWindow, window.data());
        windows.push_back(window);
    }
    SpectrumAnalyser analyser;
    for (const auto& window : windows)
        for (float gain : {1.001f, 1.5f, 4.0f, 30.0f}) {
            std::vector<float> louder(window);
            for (float& s : louder) s *= gain;
            const Levels quiet = analyser.levels(window.data());
            const Levels loud = analyser.levels(louder.data());
            for (size_t bin = 0; bin < quiet.size(); ++bin)
                ASSERT_GE(loud[bin], quiet[bin]) << "bin " << bin << ", gain " << gain;
        }
}

}  // namespace
}  // namespace brandolis::host::testing
