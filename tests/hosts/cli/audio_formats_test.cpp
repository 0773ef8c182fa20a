// SPDX-License-Identifier: MIT
// `brandolis render` from the sound files people have: M4A, ALAC, Opus, MP3,
// WMA and a video's sound track, made with the ffmpeg program at test time,
// and files cut off or damaged on the way.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host_test_support.h"

namespace brandolis::host::testing {
namespace {

bool haveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

class AudioFormats : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
        // A loud and a quiet second, so the fire has something to follow.
        std::vector<float> tone = sine(-3, 440, 44100, 44100, 2);
        const std::vector<float> quiet = sine(-40, 2000, 44100, 44100, 2);
        tone.insert(tone.end(), quiet.begin(), quiet.end());
        writeSound(source, tone, 44100, 2);
    }

    // The source encoded by ffmpeg with the given arguments into name.
    std::string encoded(const std::string& name, const std::string& arguments, const std::string& input = "") {
        const std::string path = scratch / name;
        const std::string command =
            "ffmpeg -v error -y -i '" + (input.empty() ? source : input) + "' " + arguments + " '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    RunResult render(const std::string& audio, const std::string& out, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"render", audio, "-o", scratch / out, "--size", "48x32", "--fps", "10"};
        args.insert(args.end(), more.begin(), more.end());
        return runHost(scratch, args);
    }

    ScratchDirectory scratch;
    const std::string source = scratch / "source.wav";
};

struct FormatCase {
    const char* name;
    const char* file;
    const char* arguments;  // for ffmpeg
    bool lossless;          // the same samples as the WAV: the same frames to the byte
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class Formats : public AudioFormats, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(Formats, RenderedAsTheSourceSounds) {
    const FormatCase& c = GetParam();
    const std::string audio = encoded(c.file, c.arguments);
    const RunResult result = render(audio, "fire.gif");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("could be read"), std::string::npos) << result.err;
    ASSERT_EQ(render(source, "wav.gif").exitCode, 0);
    const DecodedGif fire = decodeGif(scratch / "fire.gif");
    const DecodedGif wav = decodeGif(scratch / "wav.gif");
    if (c.lossless) {
        EXPECT_EQ(readFile(scratch / "fire.gif"), readFile(scratch / "wav.gif"));
        return;
    }
    // Encoders pad the start or the end by up to a few codec frames.
    EXPECT_NEAR(static_cast<double>(fire.frames.size()), static_cast<double>(wav.frames.size()), 1);
    ASSERT_GE(fire.frames.size(), 15u);
    EXPECT_FALSE(allBlack(fire.frames[9])) << "the loud second burns";
}

const FormatCase kFormats[] = {
    {"m4a_aac", "song.m4a", "-c:a aac -b:a 160k", false},
    {"m4a_alac", "song.m4a", "-c:a alac", true},
    {"opus", "song.opus", "-c:a libopus", false},
    {"mp3", "song.mp3", "-c:a libmp3lame", false},
    {"wma", "song.wma", "-c:a wmav2", false},
    {"video_sound_track", "clip.mp4", "-f lavfi -i testsrc=d=2:s=64x48 -map 1:v -map 0:a -c:v libx264 -c:a aac", false},
};

INSTANTIATE_TEST_SUITE_P(Render, Formats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Six channels named by the stream's layout fold into the same stereo as a
// WAV's channel mask gives.
TEST_F(AudioFormats, SurroundFoldsAsFromAWav) {
    std::vector<float> six;
    const std::vector<float> voices[] = {sine(-6, 300, 44100, 44100),  sine(-12, 3000, 44100, 44100),
                                         sine(-3, 800, 44100, 44100),  sine(-6, 60, 44100, 44100),
                                         sine(-9, 5000, 44100, 44100), sine(-20, 9000, 44100, 44100)};
    for (size_t n = 0; n < voices[0].size(); ++n)
        for (const auto& voice : voices) six.push_back(voice[n]);
    const std::string wav = scratch / "six.wav";
    writeSound(wav, six, 44100, 6, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string alac = encoded("six.m4a", "-c:a alac -channel_layout 5.1", wav);
    ASSERT_EQ(render(wav, "wav.gif").exitCode, 0);
    const RunResult result = render(alac, "alac.gif");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(scratch / "alac.gif"), readFile(scratch / "wav.gif"));
}

class Cover : public AudioFormats, public ::testing::WithParamInterface<const char*> {};

// The picture a sound file carries is the background unless --background
// names another or none: the cover as it is, stored losslessly, gives the
// bytes of --background naming the same picture, and none the bytes of the
// same sound without it.
TEST_P(Cover, BehindTheFireUnlessTold) {
    const std::string extension = GetParam();
    const std::string cover = scratch / "cover.png";
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=s=80x60 -frames:v 1 '" + cover + "'").c_str()), 0);
    const std::string song =
        encoded("song." + extension, "-i '" + cover + "' -map 0:a -map 1:v -c:v png -disposition:v attached_pic");
    const std::string plain = encoded("plain." + extension, "-map 0:a -c copy", song);
    auto still = [&](const std::string& audio, const std::string& out, std::vector<std::string> more) {
        std::vector<std::string> args{"render", audio, "-o", scratch / out, "--size", "64x48", "--seconds", "1"};
        args.insert(args.end(), more.begin(), more.end());
        const RunResult result = runHost(scratch, args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return readFile(scratch / out);
    };
    const std::string byDefault = still(song, "default.png", {});
    EXPECT_EQ(byDefault, still(song, "named.png", {"--background", cover}));
    EXPECT_EQ(still(song, "none.png", {"--background", "none"}), still(plain, "plain.png", {}));
    EXPECT_NE(byDefault, still(plain, "black.png", {}));
}

INSTANTIATE_TEST_SUITE_P(Render, Cover, ::testing::Values("mp3", "m4a", "flac"),
                         [](const auto& info) { return std::string(info.param); });

struct DamageCase {
    const char* name;
    const char* file;
    const char* arguments;
    double keep;   // the share of the file's bytes kept, from the start
    int scramble;  // bytes past the first 4 KiB overwritten with noise
    bool refused;  // nothing to render from: a usage error
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class Damaged : public AudioFormats, public ::testing::WithParamInterface<DamageCase> {};

// What can be read is rendered, with a warning naming the file and how much
// of it was read; a file with nothing readable is refused in plain words.
// Never a crash, never a partial output left behind.
TEST_P(Damaged, WarnedOrRefusedNeverACrash) {
    const DamageCase& c = GetParam();
    const std::string audio = encoded(c.file, c.arguments);
    std::string bytes = readFile(audio);
    bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * c.keep));
    uint32_t noise = 12345;
    for (int i = 0; i < c.scramble && bytes.size() > 4096; ++i) {
        noise = noise * 1664525u + 1013904223u;
        bytes[4096 + noise % (bytes.size() - 4096)] = static_cast<char>(noise >> 24);
    }
    writeFile(audio, bytes);
    const RunResult result = render(audio, "fire.gif");
    if (c.refused) {
        EXPECT_EQ(result.exitCode, 2) << result.err;
        // "cannot be read as audio (...)" or, with no stream left, "holds no audio".
        const bool named = result.err.find("audio " + audio + ": cannot be read as audio") != std::string::npos ||
                           result.err.find("audio " + audio + ": holds no audio") != std::string::npos;
        EXPECT_TRUE(named) << result.err;
        EXPECT_FALSE(fs::exists(scratch / "fire.gif"));
        return;
    }
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("audio " + audio + ": only "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" of 2.0 s could be read"), std::string::npos) << result.err;
    const DecodedGif fire = decodeGif(scratch / "fire.gif");
    EXPECT_GE(fire.frames.size(), 3u);
    EXPECT_LT(fire.frames.size(), 20u) << "only what was read";
}

const DamageCase kDamage[] = {
    // libsndfile reads MP3: it stops where the bytes do.
    {"mp3_cut_in_half", "cut.mp3", "-c:a libmp3lame", 0.5, 0, false},
    // The index first, the media cut: the packets past the end are missing.
    {"m4a_cut_in_half", "cut.m4a", "-c:a aac -movflags +faststart", 0.5, 0, false},
    // The index last and cut off: no stream to read.
    {"m4a_without_its_index", "cut.m4a", "-c:a aac", 0.5, 0, true},
    {"m4a_header_only", "cut.m4a", "-c:a aac -movflags +faststart", 0.01, 0, true},
    {"m4a_scrambled", "noise.m4a", "-c:a aac -movflags +faststart", 0.7, 300, false},
};

INSTANTIATE_TEST_SUITE_P(Render, Damaged, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brandolis::host::testing
