// SPDX-License-Identifier: MIT
// The "Brandolis fire" source in a running OBS core: what it hears, what it
// draws, and how it copes with sources and settings that change under it.
#include <obs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "hosts/common/audio_analysis.h"
#include "obs_test_support.h"

namespace brandolis::obs::testing {
namespace {

using namespace std::chrono_literals;

// Runs fire sources inside a live OBS core and judges them by the frames they draw and the levels
// they report. The amplitude functions shape noise into WAV files, playTune turns such a file into
// an audio source, and a fire finds that source by the name boundTo puts in its settings. A
// FrameRecorder collects the fire's frames: tests wait until audio arrives, change something, let
// a few frames pass, then judge later ones. The tests share one cache of tune files.
double loud(double) { return 0.9; }
double quiet(double) { return 0.01; }
double silent(double) { return 0.0; }
// Bursts and pauses, so that consecutive frames hear different audio.
double bursts(double t) { return std::fmod(t, 0.5) < 0.2 ? 0.8 : 0.05; }

// The cache is keyed by name alone, so a name must go with the same amplitude function in each
// test: a second caller of "loud" gets the first caller's file. The returned reference stays valid
// because a std::map does not move its entries when it grows.
const std::string& tuneFile(double (*amplitude)(double), const char* name) {
    static std::map<std::string, std::string> files;
    auto [at, inserted] = files.try_emplace(name);
    // try_emplace has put an empty path in the map by now; only the first call for a name writes
    // the three seconds of noise and fills it in.
    if (inserted) at->second = writeWav(std::string(name) + ".wav", noise(3.0, amplitude));
    return at->second;
}

// Levels are unsigned, so the sum over both channels is 0 only when each single level is 0. That
// lets callers use it as an exact test for silence.
int32_t levelSum(const DrawnFrame& frame) {
    int32_t sum = 0;
    for (uint8_t level : frame.first) sum += level;
    for (uint8_t level : frame.second) sum += level;
    return sum;
}

// Both halves are needed: a silent tune gives a fire channels with each level at 0, so a channel
// count alone does not show that sound arrived.
bool hearsAudio(const DrawnFrame& frame) { return frame.channels > 0 && levelSum(frame) > 0; }

// The fire's brightness over the last of these frames' lower half.
double fireBrightness(const std::vector<DrawnFrame>& frames) {
    // The list must not be empty, so callers collect frames first. For a picture 120 rows high the
    // range passed on is 60 to 120.
    const DrawnFrame& last = frames.back();
    return meanBrightness(last.picture, last.width, last.height / 2, last.height);
}

// Scale 1 makes the module's area as large as the picture, so a test can compare frames with
// levelZeroFrames of the same width and height.
obs_data_t* boundTo(const char* audioSource, int32_t width, int32_t height) {
    return settingsOf({{"audio_source", Setting::Text, 0, audioSource},
                       {"width", Setting::Number, width, nullptr},
                       {"height", Setting::Number, height, nullptr},
                       {"scale", Setting::Number, 1, nullptr}});
}

TEST(FireSource, LoudBurnsBrighterThanQuietAndSilenceIsTheModulesLevelZeroFire) {
    struct Case {
        const char* name;
        double (*amplitude)(double);
    };
    std::map<std::string, double> seen;
    for (const Case& c : {Case{"loud", loud}, Case{"quiet", quiet}, Case{"silent", silent}}) {
        SCOPED_TRACE(c.name);
        const std::string tuneName = std::string("tune ") + c.name;
        SourceRef tune(playTune(tuneName, tuneFile(c.amplitude, c.name)));
        SourceRef fire(createFire(std::string("fire ") + c.name, boundTo(tuneName.c_str(), 160, 120)));
        FrameRecorder recorder(fire);
        ASSERT_TRUE(recorder.waitFor([](const DrawnFrame& f) { return f.channels > 0; }))
            << "no audio reached the fire";
        const std::vector<DrawnFrame> frames = recorder.next(60);
        ASSERT_EQ(frames.size(), 60u);
        seen[c.name] = fireBrightness(frames);
        std::printf("%s: mean brightness of the lower half %.1f, peak level %d\n", c.name, seen[c.name],
                    *std::max_element(frames.back().first.begin(), frames.back().first.end()));
        if (c.amplitude == silent) {
            const std::vector<DrawnFrame> drawn = recorder.all();
            const auto expected = levelZeroFrames(160, 120, static_cast<int32_t>(drawn.back().frame) + 1);
            int compared = 0;
            for (const DrawnFrame& f : drawn) {
                ASSERT_EQ(levelSum(f), 0) << "frame " << f.frame;
                std::vector<uint32_t> rgb = f.picture;
                for (uint32_t& w : rgb) w &= 0x00FFFFFFu;
                ASSERT_EQ(rgb, expected[static_cast<size_t>(f.frame)]) << "frame " << f.frame;
                ++compared;
            }
            std::printf("silent: %d frames equal the module's own at level 0\n", compared);
        }
    }
    EXPECT_GT(seen["loud"], seen["quiet"] + 15);
    EXPECT_GE(seen["quiet"], seen["silent"]);
}

TEST(FireSource, LevelsAreTheHostLibrarysForTheWindowCentredOnEachFrame) {
    SourceRef tune(playTune("tune bursts", tuneFile(bursts, "bursts")));
    AudioLog log(tune);
    SourceRef fire(createFire("fire levels", boundTo("tune bursts", 64, 48)));
    FrameRecorder recorder(fire);
    ASSERT_TRUE(recorder.waitFor([](const DrawnFrame& f) { return f.complete; }));
    const std::vector<DrawnFrame> frames = recorder.next(90);
    ASSERT_EQ(frames.size(), 90u);
    const std::vector<AudioLog::Packet> packets = log.packets();

    host::SpectrumAnalyser analyser;
    int compared = 0;
    int complete = 0;
    int early = 0;
    std::set<std::vector<uint8_t>> distinct;
    for (size_t i = 0; i < frames.size(); ++i) {
        const DrawnFrame& f = frames[i];
        if (!f.complete) continue;
        ++complete;
        early += f.early;
        // The run's samples as the log saw them, from its first packet on.
        const auto start = std::find_if(packets.begin(), packets.end(),
                                        [&](const AudioLog::Packet& p) { return p.stamp == f.runStamp; });
        ASSERT_NE(start, packets.end()) << "frame " << f.frame << ": its run is not in the log";
        std::vector<float> left;
        std::vector<float> right;
        for (auto p = start; p != packets.end(); ++p) {
            left.insert(left.end(), p->left.begin(), p->left.end());
            right.insert(right.end(), p->right.begin(), p->right.end());
        }
        const int64_t first = f.centre - host::kAnalysisWindow / 2;
        ASSERT_GE(first, 0);
        ASSERT_LE(first + host::kAnalysisWindow, static_cast<int64_t>(left.size()));
        host::Levels a{};
        host::Levels b{};
        analyser.windowLevels(
            2,
            [&](int32_t channel, float* out) {
                const std::vector<float>& from = channel == 0 ? left : right;
                std::copy_n(from.begin() + first, host::kAnalysisWindow, out);
            },
            a, b);
        EXPECT_EQ(a, f.first) << "frame " << f.frame;
        EXPECT_EQ(b, f.second) << "frame " << f.frame;
        distinct.insert(std::vector<uint8_t>(a.begin(), a.end()));
        ++compared;
        // Two frames of a run lie as many samples apart as OBS's clock moved
        // between them: 800 for one tick at 60 fps, more where a loaded
        // machine made OBS skip ticks.
        if (i > 0 && frames[i - 1].runStamp == f.runStamp && frames[i - 1].frame + 1 == f.frame && !f.early &&
            !frames[i - 1].early) {
            const int64_t step = f.centre - frames[i - 1].centre;
            const double elapsed = static_cast<double>(f.time - frames[i - 1].time) / 1e9;
            EXPECT_NEAR(static_cast<double>(step), elapsed * kSampleRate, 1.0) << "frame " << f.frame;
            EXPECT_GE(elapsed * kFps, 0.99) << "frame " << f.frame << " came less than a tick after the one before";
        }
    }
    std::printf(
        "%d of %zu frames had their whole window, %d of them moved back to the latest audio; %d compared, "
        "%zu distinct\n",
        complete, frames.size(), early, compared, distinct.size());
    EXPECT_GE(complete, 80);
    EXPECT_GT(distinct.size(), 10u);
}

TEST(FireSource, TransparentBackgroundShowsTheSourceBelowWhereTheFireIsBlack) {
    SourceRef tune(playTune("tune overlay", tuneFile(loud, "loud")));
    obs_data_t* blue = settingsOf({{"color", Setting::Number, 0xFFFF0000, nullptr},
                                   {"width", Setting::Number, kCanvasWidth, nullptr},
                                   {"height", Setting::Number, kCanvasHeight, nullptr}});
    SourceRef below(obs_source_create("color_source_v3", "blue below", blue, nullptr));
    obs_data_release(blue);
    SourceRef fire(createFire("fire overlay", boundTo("tune overlay", kCanvasWidth, kCanvasHeight)));
    obs_scene_t* scene = obs_scene_create("overlay scene");
    obs_scene_add(scene, below);
    obs_scene_add(scene, fire);
    obs_set_output_source(0, obs_scene_get_source(scene));
    ProgramVideo video;
    FrameRecorder recorder(fire);
    ASSERT_TRUE(recorder.waitFor(hearsAudio));

    // The program's video is what OBS records and streams, and what its
    // preview shows. The fire's own colours hold no blue: where blue shows
    // in its flames, the blue source below shows through them.
    struct Case {
        const char* name;
        bool transparent;
        const char* flames;
        uint32_t topPixel;  // what the black top of the fire shows
    };
    for (const Case c : {Case{"glow", true, "glow", 0xFF0000FFu}, Case{"solid", true, "solid", 0xFF0000FFu},
                         Case{"opaque", false, "solid", 0xFF000000u}}) {
        SCOPED_TRACE(c.name);
        const bool solid = std::string(c.flames) == "solid";
        update(fire, {{"transparent", Setting::Flag, c.transparent, nullptr}, {"flames", Setting::Text, 0, c.flames}});
        const std::vector<DrawnFrame> drawn = recorder.next(30);
        ASSERT_FALSE(drawn.empty());
        const DrawnFrame& last = drawn.back();
        for (uint32_t w : last.picture) {
            const uint32_t alpha = !c.transparent ? 0xFFu : solid ? std::min(brightness(w) * 4, 255u) : brightness(w);
            ASSERT_EQ(w >> 24, alpha) << std::hex << w;
        }
        // What OBS records and what a window showing the fire alone over the
        // same blue shows agree.
        const std::vector<uint32_t> program = video.after(3);
        const std::vector<uint32_t> alone = drawnAlone(fire, 0xFF0000FFu);
        for (const auto& [seen, picture] : {std::pair{"program", &program}, std::pair{"alone", &alone}}) {
            SCOPED_TRACE(seen);
            ASSERT_EQ(picture->size(), size_t{kCanvasWidth} * kCanvasHeight);
            EXPECT_EQ((*picture)[kCanvasWidth / 2], c.topPixel);
            // At the bottom the fire burns red over the blue; any one pixel
            // of it may be dim in a frame.
            const uint32_t bottom = (*picture)[size_t{kCanvasHeight - 1} * kCanvasWidth + kCanvasWidth / 2];
            double bottomRed = 0;
            for (uint32_t x = 0; x < kCanvasWidth; ++x)
                bottomRed += ((*picture)[size_t{kCanvasHeight - 1} * kCanvasWidth + x] >> 16) & 0xFF;
            bottomRed /= kCanvasWidth;
            std::printf("%s, %s: the bottom row's mean red %.1f\n", c.name, seen, bottomRed);
            EXPECT_GT(bottomRed, 96.0);
            size_t lit = 0;
            size_t seeThrough = 0;
            for (uint32_t w : *picture) {
                if (((w >> 16) & 0xFF) < 64) continue;  // visibly lit, as the solid flames count it
                ++lit;
                seeThrough += (w & 0xFF) > 0;
            }
            std::printf(
                "%s, %s: top %08x, bottom %08x, fire's own bottom pixel %08x; of %zu pixels visibly lit, %zu "
                "let the blue through\n",
                c.name, seen, (*picture)[kCanvasWidth / 2], bottom,
                last.picture[static_cast<size_t>(last.height - 1) * last.width + last.width / 2], lit, seeThrough);
            EXPECT_GT(lit, size_t{kCanvasWidth});
            if (c.transparent && !solid)
                EXPECT_GT(seeThrough, lit / 2);
            else
                EXPECT_EQ(seeThrough, 0u);
        }
    }
    obs_set_output_source(0, nullptr);
    obs_scene_release(scene);
}

TEST(FireSource, TwoSourcesBurnTwoFires) {
    SourceRef loudTune(playTune("tune two loud", tuneFile(loud, "loud")));
    SourceRef silentTune(playTune("tune two silent", tuneFile(silent, "silent")));
    // The two fires differ in size and in tune, so state shared between them would show in either
    // picture.
    SourceRef burning(createFire("fire two burning", boundTo("tune two loud", 160, 120)));
    SourceRef dark(createFire("fire two dark", boundTo("tune two silent", 96, 64)));
    FrameRecorder burningFrames(burning);
    FrameRecorder darkFrames(dark);
    ASSERT_TRUE(burningFrames.waitFor(hearsAudio));
    burningFrames.next(40);
    // Were the two one fire, each frame of one size would restart the other's.
    EXPECT_GT(fireBrightness(burningFrames.all()), 25);
    // The dark fire was recorded while the other was being waited for, so its frames overlap the
    // burning ones. A trace of the neighbour's heat would break the exact match below.
    const std::vector<DrawnFrame> drawn = darkFrames.all();
    ASSERT_GT(drawn.size(), 40u);
    const auto expected = levelZeroFrames(96, 64, static_cast<int32_t>(drawn.back().frame) + 1);
    for (const DrawnFrame& f : drawn) {
        std::vector<uint32_t> rgb = f.picture;
        for (uint32_t& w : rgb) w &= 0x00FFFFFFu;
        ASSERT_EQ(rgb, expected[static_cast<size_t>(f.frame)]) << "frame " << f.frame;
    }
}

TEST(FireSource, FollowsItsAudioSourceByNameThroughCreationRenameAndRemoval) {
    // The fire is created first, bound to a name that no source has yet.
    SourceRef fire(createFire("fire follows", boundTo("tune later", 64, 48)));
    FrameRecorder recorder(fire);
    const std::vector<DrawnFrame> before = recorder.next(10);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back().channels, 0) << "heard something before its audio source existed";

    SourceRef tune(playTune("tune later", tuneFile(loud, "loud")));
    EXPECT_TRUE(recorder.waitFor(hearsAudio)) << "did not find its audio source created after it";

    // The rename must reach the fire's stored settings too, and not just the link it holds now:
    // the last step of this test relies on the new name.
    obs_source_set_name(tune, "tune renamed");
    obs_data_t* settings = obs_source_get_settings(fire);
    EXPECT_STREQ(obs_data_get_string(settings, "audio_source"), "tune renamed");
    obs_data_release(settings);
    recorder.next(5);
    EXPECT_TRUE(hearsAudio(recorder.next(1).back())) << "lost its audio source when it was renamed";

    // Removal tells holders to let go of the source, and the release drops the test's own
    // reference, so that the test does not keep it alive.
    obs_source_remove(tune);
    tune.release();
    recorder.next(3);
    EXPECT_EQ(recorder.next(1).back().channels, 0) << "still hears a removed source";

    // Uses the new name because the fire's settings now say "tune renamed"; a source called "tune
    // later" would not be picked up.
    SourceRef back(playTune("tune renamed", tuneFile(loud, "loud")));
    EXPECT_TRUE(recorder.waitFor(hearsAudio)) << "did not find its audio source added back";
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The log lines of one source that hold text.
std::vector<std::string> loggedFor(const std::string& source, const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& line : loggedMessages())
        if (line.find("source '" + source + "'") != std::string::npos && line.find(text) != std::string::npos)
            found.push_back(line);
    return found;
}

void playFile(obs_source_t* media, const std::string& file) {
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "local_file", file.c_str());
    obs_source_update(media, settings);
    obs_data_release(settings);
}

// Why a fire waits for its source is told this many frames after the wait
// starts, unless the source was found or OBS began to quit meanwhile; the
// source waits 30.
constexpr size_t kWaitToldWithin = 40;

bool hearsSilence(const DrawnFrame& frame) { return frame.channels > 0 && levelSum(frame) == 0; }
bool hearsNothing(const DrawnFrame& frame) { return frame.channels == 0; }

// OBS names its own audio sources in the user's language and makes new ones
// when the user turns a device off and on: a fire follows output channel 1
// (Desktop Audio, its default) or 3 (Mic/Aux) whatever holds it, through a
// change of device (the same source, made to play something else), a new
// source put there and a rename, and waits while the channel is empty.
TEST(FireSource, FollowsOBSsOwnAudioByItsChannelWhateverItsName) {
    struct Case {
        const char* setting;  // null: the fire left at its defaults
        uint32_t channel;
        const char* name;
        const char* recreated;
        const char* logged;  // what the log calls the channel
    };
    for (const Case c :
         {Case{nullptr, 1, "Desktop-Audio", "Audio del escritorio", "OBS's Desktop Audio (output channel 1)"},
          Case{"obs-channel:mic-aux", 3, "Mikrofon/AUX", "マイク", "OBS's Mic/Aux (output channel 3)"}}) {
        SCOPED_TRACE(c.name);
        const std::string fireName = std::string("fire of ") + c.name;
        SourceRef first(playTune(c.name, tuneFile(loud, "loud")));
        obs_set_output_source(c.channel, first);
        SourceRef fire(createFire(
            fireName, c.setting ? settingsOf({{"audio_source", Setting::Text, 0, c.setting}}) : obs_data_create()));
        {
            FrameRecorder recorder(fire);
            ASSERT_TRUE(recorder.waitFor(hearsAudio)) << "does not hear channel " << c.channel;
        }
        {
            FrameRecorder recorder(fire);
            playFile(first, tuneFile(silent, "silent"));
            EXPECT_TRUE(recorder.waitFor(hearsSilence)) << "does not hear its source's new device";
        }
        {
            FrameRecorder recorder(fire);
            SourceRef second(playTune(c.recreated, tuneFile(loud, "loud")));
            obs_set_output_source(c.channel, second);
            first.release();
            EXPECT_TRUE(recorder.waitFor(hearsAudio)) << "does not hear the new source in channel " << c.channel;
            EXPECT_EQ(loggedFor(fireName, std::string("listens to '") + c.recreated + "', " + c.logged).size(), 1u);
            obs_source_set_name(second, "renamed by hand");
            obs_data_t* settings = obs_source_get_settings(fire);
            EXPECT_STREQ(obs_data_get_string(settings, "audio_source"),
                         c.setting ? c.setting : "obs-channel:desktop-audio");
            obs_data_release(settings);
            obs_set_output_source(c.channel, nullptr);
        }
        FrameRecorder recorder(fire);
        EXPECT_TRUE(recorder.waitFor(hearsNothing)) << "still hears an emptied channel";
        recorder.next(kWaitToldWithin);
        EXPECT_EQ(loggedFor(fireName, std::string(c.logged) + " is empty; waiting for it to come back").size(), 1u);
    }
}

bool removeSource(void*, obs_source_t* source) {
    obs_source_remove(source);
    return true;
}

struct Loaded {
    obs_source_t* fire = nullptr;
    obs_source_t* tune = nullptr;
};

// OBS's log tells once that a fire waits for its source, and that a source
// went while OBS runs. OBS loads a scene collection's sources one by one, a
// fire often before its source, and says nothing of that. When OBS quits
// (or changes scene collections) it closes its dialogs, empties its
// channels, program first, and removes every source, and the fires say
// nothing of the sources that go with them, one that only a dialog held
// included.
TEST(FireSource, LogsAWaitOnceAndNothingAsOBSLoadsOrQuits) {
    SourceRef nowhere(createFire("fire nowhere", boundTo("tune nowhere", 64, 48)));
    for (int round = 0; round < 3; ++round)
        update(nowhere,
               {{"audio_source", Setting::Text, 0, "tune nowhere"}, {"scale", Setting::Number, round, nullptr}});
    FrameRecorder(nowhere).next(kWaitToldWithin);
    EXPECT_EQ(loggedFor("fire nowhere", "waiting for 'tune nowhere', which OBS does not have").size(), 1u);

    // As OBS loads them, on its own thread in a few milliseconds; here
    // between two ticks of the video thread.
    Loaded loaded;
    obs_queue_task(
        OBS_TASK_GRAPHICS,
        [](void* param) {
            auto& l = *static_cast<Loaded*>(param);
            l.fire = createFire("fire loaded first", boundTo("tune loaded after", 64, 48));
            l.tune = playTune("tune loaded after", tuneFile(loud, "loud"));
        },
        &loaded, true);
    SourceRef loadedFire(loaded.fire);
    SourceRef loadedTune(loaded.tune);
    FrameRecorder(loadedFire).next(kWaitToldWithin);
    EXPECT_EQ(loggedFor("fire loaded first", "waiting for"), std::vector<std::string>{});
    EXPECT_EQ(loggedFor("fire loaded first", "listens to 'tune loaded after'").size(), 1u);

    obs_scene_t* scene = obs_scene_create("quit scene");
    obs_set_output_source(0, obs_scene_get_source(scene));
    SourceRef gone(playTune("tune going", tuneFile(loud, "loud")));
    SourceRef byName(playTune("tune quit", tuneFile(loud, "loud")));
    // In no scene: held by nothing but this reference, as a dialog holds a
    // source the user has just taken out of its last scene.
    SourceRef unscened(playTune("tune in no scene", tuneFile(loud, "loud")));
    SourceRef desktop(playTune("Desktop-Audio quit", tuneFile(loud, "loud")));
    obs_set_output_source(1, desktop);
    obs_scene_add(scene, byName);
    SourceRef goneFire(createFire("fire going", boundTo("tune going", 64, 48)));
    SourceRef nameFire(createFire("fire quit by name", boundTo("tune quit", 64, 48)));
    SourceRef unscenedFire(createFire("fire quit in no scene", boundTo("tune in no scene", 64, 48)));
    SourceRef channelFire(createFire("fire quit by channel", obs_data_create()));
    for (obs_source_t* fire : {goneFire.source, nameFire.source, unscenedFire.source, channelFire.source}) {
        obs_scene_add(scene, fire);
        FrameRecorder recorder(fire);
        ASSERT_TRUE(recorder.waitFor(hearsAudio)) << obs_source_get_name(fire);
    }
    obs_source_remove(gone);
    gone.release();
    FrameRecorder(goneFire).next(kWaitToldWithin);
    EXPECT_EQ(loggedFor("fire going", "'tune going' is gone; waiting for it to come back").size(), 1u);

    // As OBS's window does it when it closes, on its own thread in a few
    // milliseconds; here between two ticks of the video thread. Its dialogs
    // close first, and a source only they held goes: here it is removed then.
    obs_queue_task(
        OBS_TASK_GRAPHICS,
        [](void* mixer) {
            obs_source_remove(*static_cast<SourceRef*>(mixer));
            for (uint32_t channel = 0; channel < MAX_CHANNELS; ++channel) obs_set_output_source(channel, nullptr);
            obs_enum_scenes(removeSource, nullptr);
            obs_enum_sources(removeSource, nullptr);
        },
        &unscened, true);
    FrameRecorder(nameFire).next(kWaitToldWithin);
    obs_scene_release(scene);
    for (SourceRef* ref : {&desktop, &byName, &unscened, &nowhere, &loadedFire, &loadedTune, &goneFire, &nameFire,
                           &unscenedFire, &channelFire})
        ref->release();
    obs_wait_for_destroy_queue();
    for (const char* fire :
         {"fire quit by name", "fire quit in no scene", "fire quit by channel", "fire nowhere", "fire loaded first"})
        EXPECT_EQ(loggedFor(fire, "waiting for it to come back"), std::vector<std::string>{}) << fire;
}

TEST(FireSource, HearsTheAudioSourceAtItsVolumeAndNotWhenMuted) {
    SourceRef tune(playTune("tune volume", tuneFile(loud, "loud")));
    SourceRef fire(createFire("fire volume", boundTo("tune volume", 64, 48)));
    FrameRecorder recorder(fire);
    ASSERT_TRUE(recorder.waitFor(hearsAudio));
    auto meanLevel = [&] {
        // Long enough for the window to lie wholly in audio at the new volume.
        recorder.next(20);
        const std::vector<DrawnFrame> frames = recorder.next(20);
        double sum = 0;
        for (const DrawnFrame& f : frames) sum += levelSum(f);
        // Divides by the number of frames and by the 512 levels of both channels together, giving
        // the mean of a single level.
        return sum / (static_cast<double>(frames.size()) * 512);
    };
    const double full = meanLevel();
    // A volume of 0.1 is 20 dB down. The expected drop of 80 levels thus means 4 levels per dB.
    obs_source_set_volume(tune, 0.1f);
    const double faded = meanLevel();
    obs_source_set_muted(tune, true);
    const double muted = meanLevel();
    std::printf("mean level: volume 1 %.1f, volume 0.1 %.1f, muted %.1f\n", full, faded, muted);
    // 20 dB down is 80 levels down wherever the level stays above 0.
    EXPECT_NEAR(full - faded, 80.0, 12.0);
    EXPECT_EQ(muted, 0.0);
}

// Searches the messages kept so far, so a match may come from an earlier step. The caller's text
// includes the path of its case, which tells the cases apart.
bool logged(const std::string& text) {
    for (const std::string& line : loggedMessages())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The properties are built afresh on each call and so reflect the source's present state. The
// description belongs to them, so it is copied into the string before they are destroyed. A
// missing "error" property reads as no error.
std::string errorShown(obs_source_t* source) {
    obs_properties_t* props = obs_source_properties(source);
    obs_property_t* error = obs_properties_get(props, "error");
    std::string text = error != nullptr ? obs_property_description(error) : "";
    obs_properties_destroy(props);
    return text;
}

TEST(FireSource, AModuleThatCannotBeLoadedShowsNothingAndSaysWhy) {
    const std::string notAModule = tuneFile(silent, "silent");
    struct Case {
        std::string path;
        std::string why;
    };
    for (const Case& c : {Case{"/nonexistent/brandolis.so", "no such file"}, Case{notAModule, "not a loadable library"},
                          Case{scratchDir(), "not a regular file"}}) {
        SCOPED_TRACE(c.path);
        SourceRef fire(createFire("fire broken", settingsOf({{"module_path", Setting::Text, 0, c.path.c_str()}})));
        FrameRecorder recorder(fire);
        EXPECT_TRUE(recorder.next(1, 1s).empty()) << "drew without a module";
        const std::string shown = errorShown(fire);
        EXPECT_NE(shown.find(c.path), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.why), std::string::npos) << shown;
        EXPECT_TRUE(logged("source 'fire broken': " + shown));
        update(fire, {{"module_path", Setting::Text, 0, ""}});
        EXPECT_EQ(recorder.next(3).size(), 3u) << "did not recover with the installed module";
        EXPECT_EQ(errorShown(fire), "");
    }
}

TEST(FireSource, EveryPropertyTakesEffectWhileItBurns) {
    SourceRef tune(playTune("tune props", tuneFile(loud, "loud")));
    SourceRef other(playTune("tune props other", tuneFile(silent, "silent")));
    SourceRef fire(createFire("fire props", boundTo("tune props", 160, 120)));
    FrameRecorder recorder(fire);
    ASSERT_TRUE(recorder.waitFor(hearsAudio));
    auto settled = [&] {
        recorder.next(2);
        return recorder.next(40).back();
    };
    auto channelMeans = [](const DrawnFrame& f) {
        double r = 0, g = 0, b = 0;
        for (uint32_t w : f.picture) {
            r += (w >> 16) & 0xFF;
            g += (w >> 8) & 0xFF;
            b += w & 0xFF;
        }
        return std::array<double, 3>{r, g, b};
    };

    // Size and scale: the module's area is the picture's at the scale.
    struct SizeCase {
        int32_t width, height, scale, areaWidth, areaHeight;
    };
    for (const SizeCase s : {SizeCase{160, 120, 1, 160, 120}, SizeCase{200, 100, 4, 50, 25},
                             SizeCase{1920, 1080, 0, 320, 180}, SizeCase{640, 480, 0, 320, 240}}) {
        update(fire, {{"width", Setting::Number, s.width, nullptr},
                      {"height", Setting::Number, s.height, nullptr},
                      {"scale", Setting::Number, s.scale, nullptr}});
        const DrawnFrame f = recorder.next(2).back();
        EXPECT_EQ(f.width, s.areaWidth) << s.width << "x" << s.height << " at " << s.scale;
        EXPECT_EQ(f.height, s.areaHeight) << s.width << "x" << s.height << " at " << s.scale;
        EXPECT_EQ(obs_source_get_width(fire), static_cast<uint32_t>(s.width));
        EXPECT_EQ(obs_source_get_height(fire), static_cast<uint32_t>(s.height));
    }
    update(fire, {{"width", Setting::Number, 160, nullptr},
                  {"height", Setting::Number, 120, nullptr},
                  {"scale", Setting::Number, 1, nullptr}});

    // Colour: a picked blue, then a settings file's green, then the fire's own.
    update(fire, {{"colour_mode", Setting::Text, 0, "colour"}, {"colour", Setting::Number, 0xFFFF0000, nullptr}});
    auto rgb = channelMeans(settled());
    EXPECT_GT(rgb[2], 2 * (rgb[0] + rgb[1])) << "a picked blue is not blue";
    const std::string green = scratchDir() + "/green.ini";
    {
        std::ofstream out(green);
        out << "[Brandolis]\nRed(0-255)=0\nGreen(0-255)=255\nBlue(0-255)=0\n";
    }
    update(fire, {{"colour_mode", Setting::Text, 0, "file"}, {"settings_file", Setting::Text, 0, green.c_str()}});
    rgb = channelMeans(settled());
    EXPECT_GT(rgb[1], 2 * (rgb[0] + rgb[2])) << "the settings file's green is not green";
    update(fire, {{"settings_file", Setting::Text, 0, "/nonexistent/colours.ini"}});
    recorder.next(2);  // OBS hands a video source its settings at the next frame
    EXPECT_NE(errorShown(fire).find("no such file"), std::string::npos);
    update(fire, {{"colour_mode", Setting::Text, 0, "fire"}});
    rgb = channelMeans(settled());
    EXPECT_GT(rgb[0], rgb[2] + rgb[1] / 2) << "the fire's own colours are not red and orange";
    EXPECT_EQ(errorShown(fire), "");

    // Transparency.
    update(fire, {{"transparent", Setting::Flag, 0, nullptr}});
    EXPECT_EQ(recorder.next(2).back().picture.front() >> 24, 0xFFu);
    update(fire, {{"transparent", Setting::Flag, 1, nullptr}});
    EXPECT_EQ(recorder.next(2).back().picture.front() >> 24, 0u);

    // The audio source: to a silent one, then back.
    update(fire, {{"audio_source", Setting::Text, 0, "tune props other"}});
    recorder.next(20);
    EXPECT_EQ(levelSum(recorder.next(1).back()), 0);
    update(fire, {{"audio_source", Setting::Text, 0, "tune props"}});
    EXPECT_TRUE(recorder.waitFor(hearsAudio));
}

// The module writes its corrections back into the file it loads: the source
// has it load a private copy, so the user's file keeps every byte, and OBS's
// log names each value corrected, once; a change to the file is copied anew.
TEST(FireSource, ASettingsFileIsOnlyReadAndEachCorrectionLogged) {
    SourceRef tune(playTune("tune file", tuneFile(loud, "loud")));
    const std::string path = scratchDir() + "/my colours.ini";
    const std::string text = "; my fire\r\n[Brandolis]\r\nRed(0-255)=300\r\nGreen(0-255)=120\r\n";
    writeText(path, text);
    obs_data_t* settings = boundTo("tune file", 160, 120);
    obs_data_set_string(settings, "colour_mode", "file");
    obs_data_set_string(settings, "settings_file", path.c_str());
    SourceRef fire(createFire("fire file", settings));
    FrameRecorder recorder(fire);
    ASSERT_TRUE(recorder.waitFor(hearsAudio));
    recorder.next(30);
    // Once more with every setting as it was: nothing is loaded again.
    update(fire, {{"scale", Setting::Number, 1, nullptr}});
    recorder.next(5);
    EXPECT_EQ(fileText(path), text) << "the user's file was written";

    const std::vector<std::string> corrected = loggedFor("fire file", "the module corrected");
    struct Case {
        const char* value;
        size_t lines;
    };
    for (const Case c : {Case{"Red(0-255)=300", 1}, Case{"Blue(0-255) missing", 1}, Case{"Green", 0}}) {
        size_t lines = 0;
        for (const std::string& line : corrected) lines += line.find(c.value) != std::string::npos;
        EXPECT_EQ(lines, c.lines) << c.value;
    }
    ASSERT_EQ(corrected.size(), 2u);
    EXPECT_NE(corrected[0].find("settings file " + path + ": "), std::string::npos) << corrected[0];

    // The file changed by the user: green from the next frames on, and still
    // never written.
    const std::string green = "[Brandolis]\nRed(0-255)=0\nGreen(0-255)=255\nBlue(0-255)=0\n; now green\n";
    writeText(path, green);
    EXPECT_TRUE(recorder.waitFor([](const DrawnFrame& f) {
        double red = 0, greens = 0;
        for (uint32_t w : f.picture) {
            red += (w >> 16) & 0xFF;
            greens += (w >> 8) & 0xFF;
        }
        return greens > 10 * red && greens > 0;
    })) << "the changed file was not loaded";
    EXPECT_EQ(fileText(path), green);
    EXPECT_EQ(loggedFor("fire file", "the module corrected").size(), 2u);
}

// A file the source cannot use leaves the colours as they were and says why
// in the properties and the log; a file over the size the module reads is
// not copied.
TEST(FireSource, ASettingsFileThatCannotBeUsedKeepsTheColoursAndSaysWhy) {
    SourceRef tune(playTune("tune unusable", tuneFile(loud, "loud")));
    const std::string blue = scratchDir() + "/blue.ini";
    writeText(blue, "[Brandolis]\nRed(0-255)=0\nGreen(0-255)=0\nBlue(0-255)=255\n");
    const std::string large = scratchDir() + "/large.ini";
    writeText(large, "[Brandolis]\nRed(0-255)=0\nGreen(0-255)=255\nBlue(0-255)=0\n");
    std::filesystem::resize_file(large, (std::uintmax_t{16} << 20) + 1);
    obs_data_t* settings = boundTo("tune unusable", 160, 120);
    obs_data_set_string(settings, "colour_mode", "file");
    obs_data_set_string(settings, "settings_file", blue.c_str());
    SourceRef fire(createFire("fire unusable", settings));
    FrameRecorder recorder(fire);
    ASSERT_TRUE(recorder.waitFor(hearsAudio));
    auto blueOnly = [](const DrawnFrame& f) {
        for (uint32_t w : f.picture)
            if ((w & 0x00FFFF00u) != 0) return false;
        return true;
    };
    struct Case {
        std::string path;
        const char* why;
    };
    for (const Case& c : {Case{scratchDir(), "not a regular file"}, Case{large, "larger than 16 MiB"},
                          Case{scratchDir() + "/missing.ini", "no such file"}}) {
        SCOPED_TRACE(c.path);
        update(fire, {{"settings_file", Setting::Text, 0, c.path.c_str()}});
        const std::vector<DrawnFrame> frames = recorder.next(30);
        ASSERT_FALSE(frames.empty());
        EXPECT_TRUE(blueOnly(frames.back())) << "the colours changed";
        const std::string expected = "settings file " + c.path + ": " + c.why;
        EXPECT_EQ(errorShown(fire), expected);
        EXPECT_EQ(loggedFor("fire unusable", expected).size(), 1u);
    }
    EXPECT_EQ(std::filesystem::file_size(large), (std::uintmax_t{16} << 20) + 1);
}

// The properties show what the chosen colour mode uses, and the choice of
// flames with the transparent background only, as OBS's properties window
// shows them: the settings applied through the modified callbacks.
TEST(FireSource, PropertiesShowOnlyWhatTheChoicesUse) {
    SourceRef fire(createFire("fire shown", obs_data_create()));
    struct Case {
        const char* mode;
        bool transparent;
        bool colour, file, flames;  // shown
    };
    for (const Case c : {Case{"fire", true, false, false, true}, Case{"colour", true, true, false, true},
                         Case{"file", false, false, true, false}, Case{"fire", false, false, false, false}}) {
        SCOPED_TRACE(std::string(c.mode) + (c.transparent ? ", transparent" : ", opaque"));
        update(fire,
               {{"colour_mode", Setting::Text, 0, c.mode}, {"transparent", Setting::Flag, c.transparent, nullptr}});
        obs_properties_t* props = obs_source_properties(fire);
        EXPECT_EQ(obs_property_visible(obs_properties_get(props, "colour")), c.colour);
        EXPECT_EQ(obs_property_visible(obs_properties_get(props, "settings_file")), c.file);
        EXPECT_EQ(obs_property_visible(obs_properties_get(props, "flames")), c.flames);
        // Changing the mode in the window shows the others at once. The
        // window changes settings of its own, which the source reads only
        // when they are applied.
        obs_data_t* settings = settingsOf({{"colour_mode", Setting::Text, 0, "colour"}});
        EXPECT_TRUE(obs_property_modified(obs_properties_get(props, "colour_mode"), settings));
        EXPECT_TRUE(obs_property_visible(obs_properties_get(props, "colour")));
        EXPECT_FALSE(obs_property_visible(obs_properties_get(props, "settings_file")));
        obs_data_release(settings);
        obs_properties_destroy(props);
    }
    // OBS's own audio sources come first in the list, by their channel.
    obs_properties_t* props = obs_source_properties(fire);
    obs_property_t* audio = obs_properties_get(props, "audio_source");
    ASSERT_GE(obs_property_list_item_count(audio), 2u);
    EXPECT_STREQ(obs_property_list_item_string(audio, 0), "obs-channel:desktop-audio");
    EXPECT_STREQ(obs_property_list_item_name(audio, 0), "Desktop Audio (OBS's own)");
    EXPECT_STREQ(obs_property_list_item_string(audio, 1), "obs-channel:mic-aux");
    EXPECT_STREQ(obs_property_list_item_name(audio, 1), "Mic/Aux (OBS's own)");
    obs_properties_destroy(props);
}

// A long run with everything changing, for the sanitizers to watch.
TEST(FireSource, AThousandFramesWithSettingsAndSourcesChanging) {
    SourceRef tune(playTune("tune soak", tuneFile(bursts, "bursts")));
    SourceRef fire(createFire("fire soak", boundTo("tune soak", 160, 120)));
    SourceRef second(createFire("fire soak second", boundTo("tune soak", 96, 64)));
    FrameRecorder recorder(fire);
    int round = 0;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (recorder.size() < 1000 && std::chrono::steady_clock::now() < deadline) {
        ++round;
        update(fire, {{"scale", Setting::Number, round % 3, nullptr},
                      {"transparent", Setting::Flag, round % 2, nullptr},
                      {"flames", Setting::Text, 0, round % 3 == 0 ? "solid" : "glow"},
                      {"colour_mode", Setting::Text, 0, round % 4 == 0 ? "colour" : "fire"},
                      {"colour", Setting::Number, 0xFF000000 + round * 977, nullptr}});
        if (round % 5 == 0) obs_source_set_muted(tune, round % 10 == 0);
        if (round % 7 == 0)
            update(second, {{"audio_source", Setting::Text, 0, round % 14 == 0 ? "none" : "tune soak"}});
        obs_source_set_volume(tune, static_cast<float>(round % 10) / 10.0f);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GE(recorder.size(), 1000u);
}

}  // namespace
}  // namespace brandolis::obs::testing
