// SPDX-License-Identifier: MIT
// The source's pieces that need no OBS: the audio hand-over on OBS's clock,
// and the picture's area and alpha.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hosts/obs/audio_ring.h"
#include "hosts/obs/picture.h"

namespace brandolis::obs {
namespace {

constexpr int32_t kRate = 48000;
constexpr uint64_t kSecond = 1000000000;
constexpr uint64_t kStart = 5 * kSecond;  // OBS's clock when the first packet arrives

// Sample n of the test signal on a channel: distinct everywhere.
float rampAt(int64_t n, int32_t channel) { return static_cast<float>(n) * 1e-5f + (channel ? 0.5f : 0.0f); }

// Pushes count packets of 1024 stereo samples of the ramp, stamped on the
// source's own timeline from stampOrigin, arriving as they would in real time.
void pushRamp(AudioRing& ring, int64_t fromSample, int count, uint64_t stampOrigin, uint64_t arrivalOrigin,
              float gain = 1.0f) {
    std::vector<float> left(1024), right(1024);
    for (int p = 0; p < count; ++p) {
        const int64_t first = fromSample + int64_t{p} * 1024;
        for (int n = 0; n < 1024; ++n) {
            left[n] = rampAt(first + n, 0);
            right[n] = rampAt(first + n, 1);
        }
        const float* planes[2] = {left.data(), right.data()};
        const uint64_t offset = static_cast<uint64_t>((first - fromSample) * int64_t{kSecond} / kRate);
        ring.push(planes, 2, 1024, kRate, stampOrigin + offset, arrivalOrigin + offset, gain);
    }
}

TEST(AudioRing, WindowIsCentredOnTheMomentCountedFromTheRunsFirstPacket) {
    AudioRing ring;
    pushRamp(ring, 0, 20, 777, kStart);
    struct Case {
        uint64_t moment;
        int64_t centre;
        bool complete;
        bool early;
    };
    const uint64_t end = kStart + kSecond * 20 * 1024 / kRate;  // when the last sample received sounds
    for (const Case c :
         {Case{kStart + kSecond / 10, 4800, true, false},          // 0.1 s in
          Case{kStart + kSecond / 10 + 20833, 4800, true, false},  // just short of the next sample
          Case{kStart + kSecond / 10 + 20834, 4801, true, false},
          Case{kStart + 2000000, 96, false, false},            // the window starts before the run
          Case{end - 6 * kSecond / 1000, 20191, true, false},  // its end has just arrived
          // Its end has not arrived: the latest window instead.
          Case{end - kSecond / 1000, 20480 - 256, true, true}, Case{end + kSecond, 20480 - 256, true, true}}) {
        SCOPED_TRACE(c.moment);
        Window w;
        ring.window(c.moment, w);
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.runStamp, 777u);
        EXPECT_EQ(w.centre, c.centre);
        EXPECT_EQ(w.complete, c.complete);
        EXPECT_EQ(w.early, c.early);
        for (int32_t n = 0; n < host::kAnalysisWindow; ++n) {
            const int64_t index = c.centre - host::kAnalysisWindow / 2 + n;
            const bool held = index >= 0 && index < 20 * 1024;
            ASSERT_EQ(w.samples[0][n], held ? rampAt(index, 0) : 0.0f) << n;
            ASSERT_EQ(w.samples[1][n], held ? rampAt(index, 1) : 0.0f) << n;
        }
    }
}

TEST(AudioRing, ArrivalJitterDoesNotMoveTheWindowButAGapOrAStallStartsANewRun) {
    AudioRing ring;
    pushRamp(ring, 0, 10, 1000, kStart);
    // The next packet follows on in its stamps but arrives 30 ms late: same run.
    pushRamp(ring, 10 * 1024, 1, 1000 + 10 * 1024 * kSecond / kRate, kStart + 10 * 1024 * kSecond / kRate + 30000000);
    Window w;
    ring.window(kStart + kSecond / 10, w);
    EXPECT_EQ(w.runStamp, 1000u);
    EXPECT_EQ(w.centre, 4800);

    // A packet whose stamp jumps (a seek, a restart) anchors anew where it arrives.
    const uint64_t later = kStart + kSecond;
    pushRamp(ring, 0, 10, 90 * kSecond, later);
    ring.window(later + kSecond / 10, w);
    EXPECT_EQ(w.runStamp, 90 * kSecond);
    EXPECT_EQ(w.centre, 4800);
    EXPECT_TRUE(w.complete);
    EXPECT_EQ(w.samples[0][0], rampAt(4800 - 256, 0));

    // Packets that follow on in their stamps but come long after they were due.
    const uint64_t stalled = later + 10 * kSecond;
    pushRamp(ring, 0, 10, 90 * kSecond + 10 * 1024 * kSecond / kRate, stalled);
    ring.window(stalled + kSecond / 10, w);
    EXPECT_EQ(w.runStamp, 90 * kSecond + 10 * 1024 * kSecond / kRate);
    EXPECT_TRUE(w.complete);
}

TEST(AudioRing, GainMonoResetAndWhatTheRingNoLongerHolds) {
    AudioRing ring(4096);
    Window w;
    ring.window(kStart, w);
    EXPECT_EQ(w.channels, 0);
    EXPECT_FALSE(w.complete);

    std::vector<float> mono(1024, 0.5f);
    const float* planes[1] = {mono.data()};
    for (int p = 0; p < 8; ++p)
        ring.push(planes, 1, 1024, kRate, uint64_t(p) * 1024 * kSecond / kRate,
                  kStart + uint64_t(p) * 1024 * kSecond / kRate, 0.25f);
    ring.window(kStart + 6000 * kSecond / kRate, w);
    EXPECT_EQ(w.channels, 1);
    EXPECT_TRUE(w.complete);
    EXPECT_EQ(w.samples[0][0], 0.125f);
    EXPECT_EQ(w.samples[1][511], 0.125f) << "mono reaches both arrays";
    // 8192 samples came in; a 4096-sample ring no longer holds the first ones.
    ring.window(kStart + 1000 * kSecond / kRate, w);
    EXPECT_FALSE(w.complete);
    EXPECT_EQ(w.samples[0][0], 0.0f);

    ring.reset();
    ring.window(kStart + 6000 * kSecond / kRate, w);
    EXPECT_EQ(w.channels, 0);
}

// OBS set to 5.1 delivers the channels in a WAV file's order: the fire must
// hear what render hears from that file, sample for sample.
TEST(AudioRing, SurroundIsFoldedAsAFileOfTheSameChannelsIs) {
    constexpr int32_t kChannels = 6;
    constexpr int32_t kFrames = 1024;
    std::vector<std::vector<float>> planes(kChannels, std::vector<float>(kFrames));
    std::vector<float> interleaved;
    for (int32_t n = 0; n < kFrames; ++n)
        for (int32_t c = 0; c < kChannels; ++c) {
            planes[c][n] = static_cast<float>((n * 7 + c * 131) % 997) / 997.0f - 0.5f;
            interleaved.push_back(planes[c][n]);
        }
    std::vector<float> expected;
    host::downmixToStereo(interleaved.data(), kFrames, host::stereoWeights(host::defaultSpeakers(kChannels)), expected);

    AudioRing ring;
    const float* pointers[kChannels];
    for (int32_t c = 0; c < kChannels; ++c) pointers[c] = planes[c].data();
    ring.push(pointers, kChannels, kFrames, kRate, 0, kStart, 1.0f);
    Window w;
    ring.window(kStart + 512 * kSecond / kRate, w);
    ASSERT_TRUE(w.complete);
    EXPECT_EQ(w.channels, 2);
    const int64_t first = w.centre - host::kAnalysisWindow / 2;
    for (int32_t n = 0; n < host::kAnalysisWindow; ++n) {
        ASSERT_EQ(w.samples[0][n], expected[2 * (first + n)]) << n;
        ASSERT_EQ(w.samples[1][n], expected[2 * (first + n) + 1]) << n;
    }
}

// Each of OBS's layouts: a sound on one speaker reaches the sides it should.
TEST(AudioRing, EachSpeakerOfOBSsLayoutsReachesItsSide) {
    struct Case {
        const char* layout;
        int32_t channels;
        int32_t sounding;
        bool left;
        bool right;
    };
    for (const Case c : {Case{"2.1 LFE", 3, 2, false, false}, Case{"4.0 front centre", 4, 2, true, true},
                         Case{"4.0 rear centre", 4, 3, true, true}, Case{"4.1 LFE", 5, 3, false, false},
                         Case{"4.1 rear centre", 5, 4, true, true}, Case{"5.1 rear left", 6, 4, true, false},
                         Case{"7.1 side right", 8, 7, false, true}, Case{"7.1 front left", 8, 0, true, false}}) {
        SCOPED_TRACE(c.layout);
        std::vector<float> sound(1024, 0.5f);
        const float* planes[8] = {};
        planes[c.sounding] = sound.data();
        AudioRing ring;
        ring.push(planes, c.channels, 1024, kRate, 0, kStart, 1.0f);
        Window w;
        ring.window(kStart + 512 * kSecond / kRate, w);
        EXPECT_EQ(w.samples[0][100] > 0.0f, c.left);
        EXPECT_EQ(w.samples[1][100] > 0.0f, c.right);
        EXPECT_LE(w.samples[0][100], 0.5f);
    }
}

TEST(AudioRing, SampleAtRoundsDownOnBothSidesOfTheAnchor) {
    struct Case {
        int64_t offset;
        int64_t sample;
    };
    for (const Case c : {Case{0, 0}, Case{20833, 0}, Case{20834, 1}, Case{-1, -1}, Case{-20833, -1}, Case{-20834, -2},
                         Case{3 * int64_t{kSecond}, 3 * kRate}, Case{-3 * int64_t{kSecond}, -3 * kRate}}) {
        EXPECT_EQ(sampleAt(kStart + static_cast<uint64_t>(c.offset), kStart, kRate), c.sample) << c.offset;
    }
}

// Scale 0 is the automatic scale; any other is taken as it is.
TEST(Picture, SourceAreaAtItsScaleSetting) {
    struct Case {
        host::AreaSize picture;
        int32_t scale;
        host::AreaSize area;
    };
    for (const Case c :
         {Case{{1920, 1080}, 1, {1920, 1080}}, Case{{1920, 1080}, 0, {320, 180}}, Case{{640, 480}, 0, {320, 240}},
          Case{{320, 240}, 0, {320, 240}}, Case{{200, 100}, 3, {66, 33}}, Case{{8192, 8192}, 0, {512, 512}}}) {
        const host::AreaSize got = sourceArea(c.picture, c.scale);
        EXPECT_EQ(got.width, c.area.width) << c.picture.width << "x" << c.picture.height << " at " << c.scale;
        EXPECT_EQ(got.height, c.area.height) << c.picture.width << "x" << c.picture.height << " at " << c.scale;
    }
}

TEST(Picture, AlphaIsOpaqueTheBrightestChannelOrSolidWhereLit) {
    const std::vector<uint32_t> words = {0x00000000, 0x00FF0000, 0x00102030, 0x00000001,
                                         0x00808080, 0x00003F00, 0x00400000, 0x00FFC000};
    struct Case {
        Alpha alpha;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {Alpha::Opaque,
         {0xFF000000, 0xFFFF0000, 0xFF102030, 0xFF000001, 0xFF808080, 0xFF003F00, 0xFF400000, 0xFFFFC000}},
        {Alpha::Glow, {0x00000000, 0xFFFF0000, 0x30102030, 0x01000001, 0x80808080, 0x3F003F00, 0x40400000, 0xFFFFC000}},
        // Opaque from kSolidFrom (0x40) on, four times the brightness below.
        {Alpha::Solid,
         {0x00000000, 0xFFFF0000, 0xC0102030, 0x04000001, 0xFF808080, 0xFC003F00, 0xFF400000, 0xFFFFC000}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> out(words.size());
        copyWithAlpha(words.data(), out.data(), static_cast<int64_t>(words.size()), c.alpha);
        EXPECT_EQ(out, c.expected) << static_cast<int>(c.alpha);
    }
}

}  // namespace
}  // namespace brandolis::obs
