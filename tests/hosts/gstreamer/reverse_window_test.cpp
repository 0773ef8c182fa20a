// SPDX-License-Identifier: MIT
// The reverse window takes buffers latest first: each goes before what is
// held, an overlap keeps only what is new, a short hole is silence, and a
// buffer that does not lead on to what is held is refused.
#include <gtest/gtest.h>

#include "hosts/gstreamer/reverse_window.h"
#include "test_audio.h"

namespace brandolis::gst::testing {
namespace {

constexpr int32_t kRate = 44100;

// The levels of the window centred on centre in a clip of the whole audio,
// counted from audio frame first.
std::pair<host::Levels, host::Levels> wholeLevels(const std::vector<float>& samples, int64_t first, int64_t centre) {
    host::AudioClip clip;
    clip.sampleRate = kRate;
    clip.channels = 2;
    clip.samples = samples;
    host::SpectrumAnalyser analyser;
    std::pair<host::Levels, host::Levels> levels{};
    analyser.clipLevels(clip, centre - first, levels.first, levels.second);
    return levels;
}

TEST(ReverseWindow, BuffersLatestFirstReadAsTheWholeAudio) {
    const int64_t start = 5 * kRate;  // the audio's first frame, 5 s into the stream
    const std::vector<float> samples = changingSignal(kRate, 2, kRate);
    ReverseWindow window;
    window.reset(2);
    // Buffers of 1000 frames from the end back, each overlapping the one
    // after it by 10 frames of other samples, which must be left out.
    for (int64_t end = kRate; end > 0; end -= 990) {
        const int64_t first = std::max<int64_t>(end - 1000, 0);
        std::vector<float> buffer(samples.begin() + first * 2, samples.begin() + end * 2);
        if (end != kRate)
            for (size_t i = buffer.size() - 20; i < buffer.size(); ++i) buffer[i] = 1.0f;
        ASSERT_TRUE(window.prepend(start + first, buffer.data(), end - first, 0));
    }
    EXPECT_EQ(window.first(), start);
    for (int64_t centre : {start, start + 300, start + kRate / 2, start + kRate - 1}) {
        host::Levels first{}, second{};
        window.levels(centre, first, second);
        const auto expected = wholeLevels(samples, start, centre);
        EXPECT_EQ(first, expected.first) << centre;
        EXPECT_EQ(second, expected.second) << centre;
    }
}

TEST(ReverseWindow, HolesAndJumps) {
    const std::vector<float> block(2 * 100, 0.5f);
    struct Case {
        const char* name;
        int64_t at;  // the next buffer's first frame; what is held starts at 1000
        bool taken;
        int64_t first;
    } cases[] = {
        {"leading_on", 900, true, 900},
        {"overlapping", 950, true, 950},
        {"hole_of_50", 850, true, 850},
        {"hole_past_the_limit", 849, false, 1000},
        {"after_what_is_held", 1000, false, 1000},
    };
    for (const Case& c : cases) {
        ReverseWindow window;
        window.reset(2);
        ASSERT_TRUE(window.prepend(1000, block.data(), 100, 50));
        EXPECT_EQ(window.prepend(c.at, block.data(), 100, 50), c.taken) << c.name;
        EXPECT_EQ(window.first(), c.first) << c.name;
    }
    // The silence of a hole reads as silence, and what is forgotten is gone.
    ReverseWindow window;
    window.reset(2);
    ASSERT_TRUE(window.prepend(10000, block.data(), 100, 5000));
    ASSERT_TRUE(window.prepend(8000, block.data(), 100, 5000));
    host::Levels first{}, second{};
    window.levels(9000, first, second);
    EXPECT_EQ(first, host::Levels{});
    window.forgetAfter(8099);
    window.levels(10050, first, second);
    EXPECT_EQ(first, host::Levels{});
}

}  // namespace
}  // namespace brandolis::gst::testing
