// SPDX-License-Identifier: MIT
// The element's window on the audio gives, frame for frame, the levels
// `brandolis render` takes from the whole clip, however the audio is cut up:
// render reads each frame's window from the clip at the frame clock's moment.
// The fire sees the levels only coarsely, so this is held exactly here.
#include <gtest/gtest.h>

#include "hosts/common/frame_clock.h"
#include "hosts/gstreamer/audio_window.h"
#include "test_audio.h"

namespace brandolis::gst::testing {
namespace {

// Takes the levels of the same samples in two ways and expects them to be equal. The expected ones
// come from the analyser reading the whole clip at each frame's centre. The others come from an
// AudioWindow that gets the clip chunk by chunk, gives levels as soon as the pacer says a frame is
// due, and then forgets what later frames no longer need.
struct WindowCase {
    int64_t chunk;
    int32_t rate;
    int32_t channels;
    int32_t fps;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.chunk << "_frames_" << c.rate << "Hz_" << c.channels << "ch_" << c.fps << "fps";
}

class ElementLevels : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ElementLevels, EqualRendersForEveryFrame) {
    const WindowCase c = GetParam();
    host::AudioClip clip;
    clip.sampleRate = c.rate;
    clip.channels = c.channels;
    clip.samples = changingSignal(c.rate, c.channels, c.rate + 777);
    const int64_t total = clip.frameCount();

    std::vector<std::pair<host::Levels, host::Levels>> expected;
    host::SpectrumAnalyser analyser;
    const host::FrameClock whole{c.rate, c.fps, 1};
    for (int64_t k = 0; k < whole.framesBefore(total); ++k) {
        host::Levels first{}, second{};
        analyser.clipLevels(clip, whole.centreOf(k), first, second);
        expected.emplace_back(first, second);
    }

    AudioWindow window;
    window.reset(c.channels);
    host::FrameClock pacer;
    pacer.sampleRate = c.rate;
    pacer.fpsNumerator = c.fps;
    std::vector<std::pair<host::Levels, host::Levels>> got;
    // Loops because one chunk can make several frames due, or none.
    const auto drawDue = [&](bool ended) {
        while (pacer.nextIsDue(window.received(), ended)) {
            host::Levels first{}, second{};
            window.levels(pacer.centreOf(pacer.next), first, second);
            got.emplace_back(first, second);
            ++pacer.next;
            // next has already moved on, so what is kept starts half a window before the centre of
            // the frame still to come. Forgetting any later audio would cut into that frame's
            // window.
            window.forgetBefore(pacer.centreOf(pacer.next) - host::kAnalysisWindow / 2);
        }
    };
    for (int64_t at = 0; at < total; at += c.chunk) {
        // Samples are interleaved, so the offset is multiplied by the channels, while the count
        // stays in audio frames. The last chunk may be shorter.
        window.append(clip.samples.data() + at * c.channels, std::min(c.chunk, total - at));
        drawDue(false);
    }
    // No more audio will come, so the frames still waiting for some are drawn now.
    drawDue(true);

    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
        // Compared without any tolerance.
        EXPECT_EQ(got[k].first, expected[k].first) << "frame " << k;
        EXPECT_EQ(got[k].second, expected[k].second) << "frame " << k;
    }
}

// At 44100 Hz and 25 fps a picture lasts 1764 audio frames, so that chunk is exactly one picture,
// while 256 needs several chunks for one. At 48000 Hz and 24 fps a picture lasts 2000, so a chunk
// of 20000 spans ten.
INSTANTIATE_TEST_SUITE_P(Chunks, ElementLevels,
                         ::testing::Values(WindowCase{1, 44100, 2, 25}, WindowCase{256, 44100, 1, 25},
                                           WindowCase{1764, 44100, 2, 25}, WindowCase{4096, 48000, 2, 30},
                                           WindowCase{20000, 48000, 1, 24}, WindowCase{1000000, 22050, 2, 60}),
                         [](const auto& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

}  // namespace
}  // namespace brandolis::gst::testing
