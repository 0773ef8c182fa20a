// SPDX-License-Identifier: MIT
// What goes wrong reaches VLC's log under the plugin's name, and the sound
// plays on: a missing or broken module, a settings file that cannot be read,
// a colour that is no colour, and audio in the forms VLC hands over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vlc_test_support.h"

namespace brandolis::vlc::testing {
namespace {

constexpr double kSeconds = 2.0;

struct Played {
    Outcome outcome;
    Pictures pictures;
    double sound = 0;
};

Played playWith(const Scratch& scratch, const Audio& audio, std::vector<std::string> options) {
    Played played;
    const std::vector<std::string> look = Look{}.options();
    options.insert(options.begin(), look.begin(), look.end());
    writeWav(scratch / "in.wav", audio);
    PlayerRun run{{scratch / "in.wav"}, options, scratch / "out.rv32", scratch / "out.wav", {}};
    played.outcome = play(run);
    EXPECT_TRUE(played.outcome.ended);
    if (std::filesystem::exists(run.pictures)) played.pictures = readPictures(run.pictures);
    played.sound = soundSeconds(run.sound);
    return played;
}

struct NoFireCase {
    const char* name;
    std::string option;
    const char* logged;
};

// Without a module there is no fire, only the message and the sound.
TEST(VlcBadInput, NoModuleNoFireTheSoundPlays) {
    Scratch scratch;
    const std::string broken = scratch / "broken.so";
    std::ofstream(broken) << "not a library";
    const NoFireCase cases[] = {
        {"missing", "--brandolis-module=" + (scratch / "absent.so"), "cannot be loaded"},
        {"not a library", "--brandolis-module=" + broken, "cannot be loaded"},
        {"no QueryModule", std::string("--brandolis-module=") + BRANDOLIS_FIXTURE_WITHOUT_QUERY, "QueryModule"},
    };
    for (const NoFireCase& c : cases) {
        Scratch run;
        const Played played = playWith(run, tone(48000, 1, kSeconds, -6, 440), {c.option});
        EXPECT_TRUE(played.outcome.logged("brandolis", c.logged)) << c.name;
        EXPECT_TRUE(played.pictures.frames.empty()) << c.name;
        EXPECT_NEAR(played.sound, kSeconds, 0.05) << c.name;
    }
}

// A settings file or colour that cannot be used leaves the fire its own
// colours: the frames are the module's own at level 0 for silence.
TEST(VlcBadInput, UnusableColoursLeaveTheFiresOwn) {
    Scratch scratch;
    std::filesystem::create_directory(scratch / "a-directory");
    const NoFireCase cases[] = {
        {"missing file", "--brandolis-settings=" + (scratch / "absent.ini"), "cannot be used"},
        {"a directory", "--brandolis-settings=" + (scratch / "a-directory"), "cannot be used"},
        {"no colour", "--brandolis-colour=bright", "is not fire"},
    };
    for (const NoFireCase& c : cases) {
        Scratch run;
        const Played played = playWith(run, silence(48000, 1, kSeconds), {c.option});
        EXPECT_TRUE(played.outcome.logged("brandolis", c.logged)) << c.name;
        ASSERT_GE(played.pictures.frames.size(), 25u) << c.name;
        EXPECT_EQ(firstDeparture(played.pictures.frames, Look{}), -1) << c.name;
        EXPECT_NEAR(played.sound, kSeconds, 0.05) << c.name;
    }
}

// VLC converts whatever the file holds to float samples before the fire:
// each form gives the same flare in the same frame.
TEST(VlcBadInput, EveryPcmFormIsConvertedForTheFire) {
    for (int32_t bits : {8, 16, 24, 32}) {
        Scratch scratch;
        Audio audio = clicks(48000, 3.0, {1.0}, 0.1);
        audio.bits = bits;
        const Played played = playWith(scratch, audio, {});
        ASSERT_GE(played.pictures.frames.size(), 32u) << bits;
        EXPECT_EQ(firstDeparture(played.pictures.frames, Look{}), 30) << bits << "-bit";
        EXPECT_NEAR(played.sound, 3.0, 0.05) << bits;
    }
}

// Sizes VLC's own range check lets through but no host of ours draws (more
// pixels than 8K UHD) are refused with a message; the sound plays on.
TEST(VlcBadInput, TooLargeAPictureIsRefused) {
    Scratch scratch;
    const Played played =
        playWith(scratch, silence(48000, 1, kSeconds), {"--brandolis-width=8192", "--brandolis-height=8192"});
    EXPECT_TRUE(played.outcome.logged("brandolis", "a fire of 8192x8192 at 30 fps and scale 1 is out of range"));
    EXPECT_TRUE(played.pictures.frames.empty());
    EXPECT_NEAR(played.sound, kSeconds, 0.05);
}

}  // namespace
}  // namespace brandolis::vlc::testing
