// SPDX-License-Identifier: MIT
// The fire following VLC's playback: a pause, a seek, a playlist of files of
// different rates and channels, 5.1 and 8 kHz mono.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "vlc_test_support.h"

namespace brandolis::vlc::testing {
namespace {

constexpr int32_t kFps = 30;
const Look kSmall;
constexpr size_t kBottom = 160 * 110;

// The frames where the bottom rows brighten by far within two frames: one
// per click.
std::vector<int> flares(const Pictures& pictures) {
    std::vector<int> found;
    for (size_t i = 2; i < pictures.frames.size(); ++i) {
        const double before = brightness(pictures.frames[i - 2], kBottom);
        const double now = brightness(pictures.frames[i], kBottom);
        if (now > before + 15 && (found.empty() || static_cast<int>(i) > found.back() + 10))
            found.push_back(static_cast<int>(i));
    }
    return found;
}

std::string listed(const std::vector<int>& frames) {
    std::string text;
    for (int frame : frames) text += std::to_string(frame) + " ";
    return text;
}

// A pause of half a second adds no frames: the fire goes on from where it
// stopped rather than catching up on the time that passed.
TEST(VlcFollow, PauseAddsNoFrames) {
    Scratch scratch;
    writeWav(scratch / "in.wav", clicks(48000, 4.0, {2.0}, 0.1));
    PlayerRun run{{scratch / "in.wav"}, kSmall.options(), scratch / "out.rv32", scratch / "out.wav", {}};
    enum { Playing, Paused, Resumed } state = Playing;
    std::chrono::steady_clock::time_point pausedAt;
    run.control = [&](Control& control) {
        if (state == Playing && control.timeMs() >= 1000) {
            control.pause(true);
            pausedAt = std::chrono::steady_clock::now();
            state = Paused;
        } else if (state == Paused && std::chrono::steady_clock::now() - pausedAt > std::chrono::milliseconds(500)) {
            control.pause(false);
            state = Resumed;
        }
    };
    const Outcome outcome = play(run);
    ASSERT_TRUE(outcome.ended);
    ASSERT_EQ(state, Resumed);
    const Pictures pictures = readPictures(run.pictures);
    std::printf("%zu frames for 4 s of sound with a pause of 0.5 s; flares in %s\n", pictures.frames.size(),
                listed(flares(pictures)).c_str());
    EXPECT_LE(pictures.frames.size(), 4u * kFps + 2);
    // The click after the pause still flares in its own frame.
    const std::vector<int> found = flares(pictures);
    ASSERT_EQ(found.size(), 1u) << listed(found);
    EXPECT_NEAR(found[0], 2.0 * kFps, 2.01);
}

// Stopped while paused and played again: the stop ends the fire at once,
// and the new play starts a new fire, with nothing of the old one shown.
TEST(VlcFollow, StopWhilePausedThenPlayStartsAfresh) {
    Scratch scratch;
    writeWav(scratch / "in.wav", silence(48000, 1, 4.0));
    PlayerRun run{{scratch / "in.wav"}, kSmall.options(), scratch / "out.rv32", scratch / "out.wav", {}};
    enum { Playing, Paused, Stopped, Again } state = Playing;
    run.control = [&](Control& control) {
        if (state == Playing && control.timeMs() >= 1000) {
            control.pause(true);
            state = Paused;
        } else if (state == Paused) {
            control.stop();
            state = Stopped;
        } else if (state == Stopped) {
            control.playAgain();
            state = Again;
        }
    };
    const Outcome outcome = play(run);
    ASSERT_TRUE(outcome.ended);
    ASSERT_EQ(state, Again);
    const Pictures pictures = readPictures(run.pictures);
    ASSERT_GE(pictures.frames.size(), 60u);
    EXPECT_EQ(firstDeparture(pictures.frames, kSmall), -1);
}

// A seek from 1.5 s to 3.5 s: the click at 2.5 s is never heard and never
// seen, the one at 4 s is, and the fire draws nothing for the part skipped.
TEST(VlcFollow, SeekSkipsWhatIsNotHeard) {
    Scratch scratch;
    writeWav(scratch / "in.wav", clicks(48000, 6.0, {1.0, 2.5, 4.0}, 0.1));
    PlayerRun run{{scratch / "in.wav"}, kSmall.options(), scratch / "out.rv32", scratch / "out.wav", {}};
    bool sought = false;
    run.control = [&](Control& control) {
        if (!sought && control.timeMs() >= 1500) {
            control.seekMs(3500);
            sought = true;
        }
    };
    const Outcome outcome = play(run);
    ASSERT_TRUE(outcome.ended);
    ASSERT_TRUE(sought);
    const Pictures pictures = readPictures(run.pictures);
    const std::vector<int> found = flares(pictures);
    std::printf("%zu frames for 6 s of sound played as 1.5 + 2.5 s; flares in %s\n", pictures.frames.size(),
                listed(found).c_str());
    EXPECT_LE(pictures.frames.size(), 4u * kFps + 10);
    ASSERT_EQ(found.size(), 2u) << listed(found);
    EXPECT_NEAR(found[0], 1.0 * kFps, 2.01);
}

// One file of 44.1 kHz stereo, then one of 8 kHz mono: each is drawn at its
// own rate, so each click flares in its frame of its own file. VLC opens the
// video output again for the second file, which starts the pictures' file
// anew: the first file's pictures are moved aside while it plays.
TEST(VlcFollow, PlaylistOfDifferentRatesAndChannels) {
    Scratch scratch;
    Audio stereo = clicks(44100, 2.5, {1.0}, 0.1);
    Audio twice{44100, 2, {}};
    for (float sample : stereo.samples) twice.samples.insert(twice.samples.end(), {sample, sample});
    writeWav(scratch / "stereo.wav", twice);
    writeWav(scratch / "mono.wav", clicks(8000, 3.0, {1.5}, 0.1));
    PlayerRun run{{scratch / "stereo.wav", scratch / "mono.wav"},
                  kSmall.options(),
                  scratch / "out.rv32",
                  scratch / "out.wav",
                  {}};
    bool moved = false;
    run.control = [&](Control& control) {
        if (!moved && control.timeMs() >= 500) {
            std::filesystem::rename(run.pictures, scratch / "first.rv32");
            moved = true;
        }
    };
    const Outcome outcome = play(run);
    ASSERT_TRUE(outcome.ended);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(outcome.logged("brandolis", "from 44100 Hz audio of 2 channels"));
    EXPECT_TRUE(outcome.logged("brandolis", "from 8000 Hz audio of 1 channels"));
    const Pictures first = readPictures(scratch / "first.rv32");
    const Pictures second = readPictures(run.pictures);
    const std::vector<int> firstFlares = flares(first);
    const std::vector<int> secondFlares = flares(second);
    std::printf("44.1 kHz stereo: %zu frames, flares in %s; 8 kHz mono: %zu frames, flares in %s\n",
                first.frames.size(), listed(firstFlares).c_str(), second.frames.size(), listed(secondFlares).c_str());
    ASSERT_EQ(firstFlares.size(), 1u) << listed(firstFlares);
    EXPECT_NEAR(firstFlares[0], 1.0 * kFps, 2.01);
    ASSERT_EQ(secondFlares.size(), 1u) << listed(secondFlares);
    EXPECT_NEAR(secondFlares[0], 1.5 * kFps, 2.01);
}

// 5.1 in the file's order (L R C LFE Ls Rs) reaches the fire in VLC's (L R
// Ls Rs C LFE): the centre is folded in and seen, the low-frequency channel
// is left out, as in every host's downmix.
TEST(VlcFollow, SurroundIsFoldedWithTheSharedDownmix) {
    struct Case {
        int channel;
        bool seen;
    };
    const Case cases[] = {{2, true}, {3, false}, {5, true}};
    for (const Case& c : cases) {
        Scratch scratch;
        Audio audio = silence(48000, 6, 2.0);
        for (int64_t n = 0; n < audio.frames(); ++n)
            audio.samples[static_cast<size_t>(n * 6 + c.channel)] =
                static_cast<float>(0.7 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(n) / 48000));
        Outcome outcome;
        const Pictures pictures = playOne(scratch, audio, kSmall.options(), &outcome);
        EXPECT_TRUE(outcome.logged("brandolis", "of 6 channels"));
        ASSERT_GE(pictures.frames.size(), 20u);
        const int departure = firstDeparture(pictures.frames, kSmall);
        if (c.seen)
            EXPECT_NE(departure, -1) << "a tone on channel " << c.channel << " of the file is not seen";
        else
            EXPECT_EQ(departure, -1) << "a tone on channel " << c.channel << " of the file is seen";
    }
}

}  // namespace
}  // namespace brandolis::vlc::testing
