// SPDX-License-Identifier: MIT
// The plugin's options as VLC passes them: size, scale, colours, a settings
// file read through a private copy, the module file; and two players, two
// fires.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "vlc_test_support.h"

namespace brandolis::vlc::testing {
namespace {

std::string textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each look, asked for by its options, gives the module's level-0 frames for
// it: the size, the scale that enlarges them, the colour.
TEST(VlcOptions, SizeScaleAndColourReachTheFire) {
    const Look looks[] = {
        {160, 120, 1, 0, 0, 0},
        {200, 100, 3, 0, 0, 0},
        {160, 120, 2, 40, 120, 255},
    };
    for (const Look& look : looks) {
        Scratch scratch;
        const Pictures pictures = playOne(scratch, silence(48000, 1, 2.0), look.options());
        ASSERT_EQ(pictures.width, look.width);
        ASSERT_EQ(pictures.height, look.height);
        ASSERT_GE(pictures.frames.size(), 25u);
        EXPECT_EQ(firstDeparture(pictures.frames, look), -1)
            << look.width << "x" << look.height << " scale " << look.scale << " colour " << look.red;
    }
}

TEST(VlcOptions, DefaultsAreVlcsVisualisationSizeAtTheAutomaticScale) {
    Scratch scratch;
    Outcome outcome;
    const Pictures pictures = playOne(scratch, silence(48000, 1, 1.5), {}, &outcome);
    EXPECT_TRUE(outcome.logged("brandolis", "listed as \"Brandolis fire\" in the Visualizations menu"));
    ASSERT_EQ(pictures.width, 800);
    ASSERT_EQ(pictures.height, 500);
    ASSERT_GE(pictures.frames.size(), 10u);
    // 800x500 is drawn at 266x166, a third of each side.
    EXPECT_EQ(firstDeparture(pictures.frames, Look{800, 500, 3}), -1);
}

TEST(VlcOptions, SettingsFileIsReadThroughAPrivateCopy) {
    Scratch scratch;
    const std::string settings = scratch / "colours.ini";
    // Green out of range: the module corrects it to 0 in what it loads.
    const std::string text = "[Brandolis]\nRed(0-255)=40\nGreen(0-255)=300\nBlue(0-255)=255\n";
    std::ofstream(settings) << text;
    Outcome outcome;
    Look look;
    std::vector<std::string> options = look.options();
    options.push_back("--brandolis-settings=" + settings);
    const Pictures pictures = playOne(scratch, silence(48000, 1, 2.0), options, &outcome);
    ASSERT_GE(pictures.frames.size(), 25u);
    look.red = 40;
    look.blue = 255;
    EXPECT_EQ(firstDeparture(pictures.frames, look), -1);
    EXPECT_EQ(textOf(settings), text);
    EXPECT_TRUE(outcome.logged("brandolis", "Green(0-255)")) << "the correction is told in VLC's log";
}

TEST(VlcOptions, ModuleFileIsTheOneNamed) {
    Scratch scratch;
    const std::string copy = scratch / "elsewhere.so";
    std::filesystem::copy_file(modulePath(), copy);
    Outcome outcome;
    std::vector<std::string> options = Look{}.options();
    options.push_back("--brandolis-module=" + copy);
    const Pictures pictures = playOne(scratch, silence(48000, 1, 2.0), options, &outcome);
    EXPECT_GE(pictures.frames.size(), 25u);
    EXPECT_TRUE(outcome.logged("brandolis", copy));
}

// Two players in one process at once: each has its own fire, so each gives
// the whole level-0 sequence, where a shared fire would give each player
// every other frame of it.
TEST(VlcOptions, TwoPlayersHaveTwoFires) {
    Scratch first;
    Scratch second;
    Pictures pictures[2];
    std::thread other([&] { pictures[1] = playOne(second, silence(48000, 1, 4.0), Look{}.options()); });
    pictures[0] = playOne(first, silence(48000, 1, 4.0), Look{}.options());
    other.join();
    for (const Pictures& played : pictures) {
        ASSERT_GE(played.frames.size(), 60u);
        EXPECT_EQ(firstDeparture(played.frames, Look{}), -1);
    }
}

// Run by install_tree.sh against an installed plugin: with no module named,
// it finds the installed one beside it.
TEST(VlcOptions, DISABLED_InstalledPluginFindsItsModule) {
    Scratch scratch;
    writeWav(scratch / "in.wav", silence(48000, 1, 2.0));
    PlayerRun run{{scratch / "in.wav"}, Look{}.options(), scratch / "out.rv32", scratch / "out.wav", {}, true};
    const Outcome outcome = play(run);
    ASSERT_TRUE(outcome.ended);
    EXPECT_TRUE(outcome.logged("brandolis", "/brandolis/brandolis.so loaded"));
    const Pictures pictures = readPictures(run.pictures);
    ASSERT_GE(pictures.frames.size(), 25u);
    EXPECT_EQ(firstDeparture(pictures.frames, Look{}), -1);
}

}  // namespace
}  // namespace brandolis::vlc::testing
