// SPDX-License-Identifier: MIT
// The plugin's pieces that need no player: the colour option, VLC's channel
// order, and the frames and dates a run of audio makes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hosts/vlc/channel_layout.h"
#include "hosts/vlc/colour_option.h"
#include "hosts/vlc/frame_schedule.h"
#include "hosts/vlc/vlc_headers.h"

namespace brandolis::vlc {
namespace {

struct ColourCase {
    const char* text;
    std::optional<host::Colour> colour;
};

TEST(VlcColourOption, ReadsTheFireHexAndDecimal) {
    const ColourCase cases[] = {
        {"", host::Colour{0, 0, 0}},
        {"fire", host::Colour{0, 0, 0}},
        {"#FF8000", host::Colour{255, 128, 0}},
        {"#0a0B0c", host::Colour{10, 11, 12}},
        {"0,128,255", host::Colour{0, 128, 255}},
        {"#FF800", std::nullopt},
        {"#GG0000", std::nullopt},
        {"256,0,0", std::nullopt},
        {"1,2", std::nullopt},
        {"1,2,3,4", std::nullopt},
        {"1,,3", std::nullopt},
        {"-1,0,0", std::nullopt},
        {"red", std::nullopt},
        {" 1,2,3", std::nullopt},
    };
    for (const ColourCase& c : cases) {
        const auto parsed = parseColour(c.text);
        ASSERT_EQ(parsed.has_value(), c.colour.has_value()) << c.text;
        if (!parsed) continue;
        EXPECT_EQ(parsed->red, c.colour->red) << c.text;
        EXPECT_EQ(parsed->green, c.colour->green) << c.text;
        EXPECT_EQ(parsed->blue, c.colour->blue) << c.text;
    }
}

TEST(VlcChannelLayout, FollowsVlcsInterleavedOrder) {
    using host::Speaker;
    EXPECT_EQ(speakersOf(AOUT_CHAN_CENTER), std::vector<Speaker>{Speaker::Centre});
    EXPECT_EQ(speakersOf(AOUT_CHANS_STEREO), (std::vector<Speaker>{Speaker::FrontLeft, Speaker::FrontRight}));
    // 5.1 reaches the filter as L R Ls Rs C LFE, not in the file's L R C LFE
    // Ls Rs.
    EXPECT_EQ(speakersOf(AOUT_CHANS_5_1),
              (std::vector<Speaker>{Speaker::FrontLeft, Speaker::FrontRight, Speaker::SurroundLeft,
                                    Speaker::SurroundRight, Speaker::Centre, Speaker::LowFrequency}));
    EXPECT_EQ(speakersOf(AOUT_CHANS_7_1).size(), 8u);
    EXPECT_TRUE(speakersOf(0x8000).empty());
}

// A schedule of 1000 Hz audio at 10 fps: frame k is centred on audio frame
// 100 k.
FrameSchedule tenFps(int32_t channels) {
    FrameSchedule schedule;
    schedule.start(1000, channels, 10, 1);
    return schedule;
}

TEST(VlcFrameSchedule, FramesFallDueAsTheirWindowArrives) {
    FrameSchedule schedule = tenFps(1);
    std::vector<float> audio(1000, 0.0f);
    // Frame 0 needs 256 frames past its centre at 0.
    schedule.push(audio.data(), 255, 0);
    EXPECT_FALSE(schedule.nextIsDue());
    schedule.push(audio.data() + 255, 1, 255000);
    ASSERT_TRUE(schedule.nextIsDue());
    schedule.advance();
    // Frame 1 (centre 100) needs 356.
    EXPECT_FALSE(schedule.nextIsDue());
    schedule.push(audio.data(), 100, 256000);
    EXPECT_TRUE(schedule.nextIsDue());
}

TEST(VlcFrameSchedule, DatesFollowTheBlocksIncludingAPause) {
    FrameSchedule schedule = tenFps(1);
    std::vector<float> audio(500, 0.0f);
    const int64_t start = 5000000;
    // Half a second of audio, then a pause of 2 s: the next block plays later.
    schedule.push(audio.data(), 500, start);
    schedule.push(audio.data(), 500, start + 500000 + 2000000);
    std::vector<int64_t> dates;
    while (schedule.nextIsDue()) {
        dates.push_back(schedule.nextDate());
        schedule.advance();
    }
    // Frames 0 to 7 (centres up to 700, windows up to 956).
    ASSERT_EQ(dates.size(), 8u);
    for (int64_t k = 0; k < 5; ++k) EXPECT_EQ(dates[static_cast<size_t>(k)], start + k * 100000) << k;
    for (int64_t k = 5; k < 8; ++k) EXPECT_EQ(dates[static_cast<size_t>(k)], start + 2000000 + k * 100000) << k;
}

TEST(VlcFrameSchedule, WindowsAreCentredAndResetForgets) {
    FrameSchedule schedule = tenFps(2);
    std::vector<float> audio;
    for (int i = 0; i < 600; ++i) {
        audio.push_back(static_cast<float>(i));
        audio.push_back(-static_cast<float>(i));
    }
    schedule.push(audio.data(), 600, 0);
    std::vector<float> window(512);
    // Frame 0: silence before the first sample, then the audio from 0.
    schedule.nextWindow(0, window.data());
    EXPECT_EQ(window[255], 0.0f);
    EXPECT_EQ(window[256], 0.0f);
    EXPECT_EQ(window[257], 1.0f);
    schedule.advance();
    schedule.nextWindow(1, window.data());
    EXPECT_EQ(window[0], 0.0f);  // audio frame -156
    EXPECT_EQ(window[156 + 10], -10.0f);
    schedule.reset();
    EXPECT_FALSE(schedule.nextIsDue());
    EXPECT_EQ(schedule.received(), 0);
    // A long run drops what no frame reads any more, and still reads right.
    std::vector<float> longRun;
    for (int i = 0; i < 20000; ++i) {
        longRun.push_back(static_cast<float>(i));
        longRun.push_back(0.0f);
    }
    schedule.push(longRun.data(), 20000, 0);
    while (schedule.nextIsDue()) schedule.advance();
    schedule.nextWindow(0, window.data());
    // Frames up to 197 (centre 19700) were due; 198's window starts at 19544.
    EXPECT_EQ(window[0], 19544.0f);
    EXPECT_EQ(window[455], 19999.0f);
    EXPECT_EQ(window[456], 0.0f);
}

}  // namespace
}  // namespace brandolis::vlc
