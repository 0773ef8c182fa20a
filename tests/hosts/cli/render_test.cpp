// SPDX-License-Identifier: MIT
// `brandolis render` end to end: the files it writes, decoded.
#include <gtest/gtest.h>

#include <numeric>

#include "host_test_support.h"
#include "hosts/cli/output/title_text.h"
#include "hosts/cli/output/yuv.h"
#include "hosts/common/area_scale.h"
#include "hosts/common/smooth_scale.h"

namespace brandolis::host::testing {
namespace {

// Drives the render command through one helper and judges it by what comes out: decoded GIF and
// PNG pixels, raw Y4M bytes, or two whole outputs compared with each other. Much of the checking
// is relative: runs that should agree are made with different arguments, and in places a further
// run that must differ shows that the option has an effect at all. The helper's checks on the exit
// code and on TMPDIR apply to each run made through it. The parameterised fixtures derive from
// this class, so each of their cases also starts with its own scratch directory.
class Render : public ::testing::Test {
protected:
    ScratchDirectory scratch;

    // Runs render and expects it to succeed leaving the temporary directory
    // as it found it.
    RunResult render(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        const std::string tmp = scratch / "tmp";
        fs::create_directory(tmp);
        // Set after the caller's variables, so a TMPDIR passed in env is overridden and the
        // emptiness check below looks at the directory the run was given.
        env["TMPDIR"] = tmp;
        args.insert(args.begin(), "render");
        RunResult result = runHost(scratch, args, env);
        // These are EXPECTs because gtest's fatal ASSERTs return without a value, which a function
        // returning RunResult cannot do. A failed run therefore still returns, and the caller goes
        // on to read its output.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(fs::is_empty(tmp)) << "left behind in TMPDIR";
        // Removed so that scratch.names() lists outputs alone and the next call starts with a new
        // directory. fs::remove takes only an empty directory and throws on a full one, so
        // leftovers also end the test here.
        fs::remove(tmp);
        return result;
    }
};

TEST_F(Render, GifOfTheBuiltinBeat) {
    render({"-o", scratch / "fire.gif", "--size", "64x48", "--fps", "10", "--seconds", "3"});
    const DecodedGif gif = decodeGif(scratch / "fire.gif");
    EXPECT_EQ(gif.width, 64);
    EXPECT_EQ(gif.height, 48);
    ASSERT_EQ(gif.frames.size(), 30u);
    EXPECT_EQ(std::accumulate(gif.delays.begin(), gif.delays.end(), 0), 300) << "3 s in hundredths";
    size_t burning = 0;
    for (const auto& frame : gif.frames) burning += allBlack(frame) ? 0 : 1;
    // The beat has quiet stretches, so black frames are allowed: more than half of the 30 must
    // burn, and more than 20 of the 29 steps from frame to frame must change the picture.
    EXPECT_GT(burning, 15u);
    size_t changes = 0;
    for (size_t i = 1; i < gif.frames.size(); ++i) changes += gif.frames[i] != gif.frames[i - 1] ? 1 : 0;
    EXPECT_GT(changes, 20u);
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"fire.gif"}) << "no partial file left";
}

TEST_F(Render, GifDelaysKeepTimeAtAnyRate) {
    render({"-o", scratch / "fire.gif", "--size", "16x8", "--fps", "30", "--seconds", "1"});
    const DecodedGif gif = decodeGif(scratch / "fire.gif");
    ASSERT_EQ(gif.frames.size(), 30u);
    EXPECT_EQ(std::accumulate(gif.delays.begin(), gif.delays.end(), 0), 100);
    // A GIF delay is a whole number of hundredths, and 100 / 30 is 3.33. Twenty delays of 3 and
    // ten of 4 make exactly 100; rounding each frame on its own to 3 would give 90 and play too
    // fast.
    for (int delay : gif.delays) EXPECT_TRUE(delay == 3 || delay == 4) << delay;
}

TEST_F(Render, SlowFramesChangeNothing) {
    // More than 100 ms between frames makes the module take the host's picture
    // back as its fire; the picture is its own last frame, so nothing changes.
    const std::vector<std::string> args = {"--size", "48x32", "--fps", "10", "--seconds", "1.2"};
    auto withOutput = [&](const std::string& name) {
        std::vector<std::string> all{"-o", scratch / name};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    render(withOutput("fast.gif"));
    // The 150 ms pause is past the 100 ms limit, so the module takes the picture back between
    // frames. The pause is real time only: the output must still be timed by --fps.
    render(withOutput("slow.gif"), {{"BRANDOLIS_RENDER_PAUSE_MS", "150"}});
    const std::string fast = readFile(scratch / "fast.gif");
    // Two black pictures would match whatever the module took back, so the last frame has to be
    // burning for the comparison to mean anything.
    ASSERT_FALSE(allBlack(decodeGif(scratch / "fast.gif").frames.back()));
    EXPECT_TRUE(fast == readFile(scratch / "slow.gif"));
}

TEST_F(Render, SameArgumentsSameBytes) {
    render({"-o", scratch / "a.y4m", "--size", "40x30", "--fps", "5", "--seconds", "2"});
    render({"-o", scratch / "b.y4m", "--size", "40x30", "--fps", "5", "--seconds", "2"});
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files, as EXPECT_EQ
    // would.
    EXPECT_TRUE(readFile(scratch / "a.y4m") == readFile(scratch / "b.y4m"));
}

// No gain and no delay are today's picture to the byte; a gain is not.
TEST_F(Render, ZeroGainAndDelayChangeNoByte) {
    const std::vector<std::string> args = {"--size", "40x30", "--fps", "10", "--seconds", "2"};
    auto run = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> all{"-o", scratch / name};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), extra.begin(), extra.end());
        render(all);
        return readFile(scratch / name);
    };
    const std::string plain = run("plain.y4m", {});
    EXPECT_TRUE(plain == run("zero.y4m", {"--gain", "0", "--delay", "0"}));
    // Without these two runs the test would also pass if --gain and --delay were ignored
    // altogether.
    EXPECT_FALSE(plain == run("louder.y4m", {"--gain", "12"}));
    EXPECT_FALSE(plain == run("later.y4m", {"--delay", "300"}));
}

TEST_F(Render, Y4mStreamOnStdout) {
    const RunResult result = render({"-o", "-", "--size", "64x48", "--fps", "10", "--seconds", "1"});
    const std::string header = "YUV4MPEG2 W64 H48 F10:1 Ip A1:1 C420jpeg\n";
    ASSERT_EQ(result.out.substr(0, header.size()), header);
    // Six bytes of "FRAME\n", then a full-size luma plane and two chroma planes of a quarter each:
    // 6 + 3072 * 3 / 2 = 4614 bytes a frame. The ASSERT on the total size keeps the offsets below
    // inside the string.
    const size_t frameBytes = 6 + 64 * 48 * 3 / 2;
    ASSERT_EQ(result.out.size(), header.size() + 10 * frameBytes);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(result.out.substr(header.size() + i * frameBytes, 6), "FRAME\n");
    // Black is luma 16; a burning fire has brighter pixels in the last frame.
    const std::string last = result.out.substr(result.out.size() - frameBytes + 6, 64 * 48);
    EXPECT_NE(last.find_first_not_of('\x10'), std::string::npos);
}

TEST_F(Render, Y4mFileOfOddSize) {
    render({"-o", scratch / "odd.y4m", "--size", "33x17", "--fps", "4", "--seconds", "1"});
    const std::string header = "YUV4MPEG2 W33 H17 F4:1 Ip A1:1 C420jpeg\n";
    const std::string bytes = readFile(scratch / "odd.y4m");
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    // 33 * 17 * 3 / 2 is 841.5, so the plain formula for even sizes does not serve here;
    // yuv420Bytes gives the size of a frame with odd sides.
    EXPECT_EQ(bytes.size(), header.size() + 4 * (6 + yuv420Bytes(33, 17)));
}

TEST_F(Render, PngOfOneFrame) {
    // Frame 20 on its own equals the last frame of a render that ends there.
    render({"-o", scratch / "frame20.png", "--size", "64x48", "--fps", "10", "--seconds", "5", "--frame", "20"});
    // Frames count from 0, so frame 20 is the 21st, and 2.1 s at 10 fps is 21 frames. Without
    // --frame a PNG holds the last frame, which is that same one.
    render({"-o", scratch / "last.png", "--size", "64x48", "--fps", "10", "--seconds", "2.1"});
    const DecodedPng png = decodePng(scratch / "frame20.png");
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 48);
    EXPECT_FALSE(allBlack(png.pixels));
    EXPECT_EQ(png.pixels, decodePng(scratch / "last.png").pixels);
}

TEST_F(Render, ColourFromTheCommandLine) {
    render({"-o", scratch / "blue.png", "--size", "64x48", "--seconds", "2", "--colour", "0,0,255"});
    const DecodedPng png = decodePng(scratch / "blue.png");
    uint64_t red = 0;
    uint64_t blue = 0;
    for (uint32_t p : png.pixels) {
        red += (p >> 16) & 0xFF;
        blue += p & 0xFF;
    }
    EXPECT_GT(blue, 0u);
    // Exactly zero, not merely small: one red pixel left over from the default colours would show
    // in the sum.
    EXPECT_EQ(red, 0u);
}

TEST_F(Render, SettingsFileIsHandedToTheModule) {
    writeFile(scratch / "green.ini", "[Brandolis]\nRed(0-255)=0\nGreen(0-255)=200\nBlue(0-255)=0\n");
    render({"-o", scratch / "green.png", "--size", "64x48", "--seconds", "2", "--settings", scratch / "green.ini"});
    const DecodedPng png = decodePng(scratch / "green.png");
    uint64_t green = 0;
    uint64_t others = 0;
    for (uint32_t p : png.pixels) {
        green += (p >> 8) & 0xFF;
        others += ((p >> 16) & 0xFF) + (p & 0xFF);
    }
    EXPECT_GT(green, 0u);
    EXPECT_EQ(others, 0u);
}

TEST_F(Render, ScaleDrawsASmallerAreaAndFillsTheOutput) {
    const std::vector<std::string> common = {"--size", "96x64", "--seconds", "2"};
    auto withOutput = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> all{"-o", scratch / name};
        all.insert(all.end(), common.begin(), common.end());
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    render(withOutput("plain.png", {}));
    render(withOutput("one.png", {"--scale", "1"}));
    render(withOutput("three.png", {"--scale", "3"}));
    render({"-o", scratch / "small.png", "--size", "32x21", "--seconds", "2"});
    const DecodedPng plain = decodePng(scratch / "plain.png");
    // With --scale 1 equal to the default, the plain picture can stand below for an unscaled one.
    EXPECT_EQ(plain.pixels, decodePng(scratch / "one.png").pixels) << "the automatic scale of 96x64 is 1";

    // At 3 the module draws 32x21 (64 / 3 rounded down) and that is scaled up
    // to 96x64: the same fire as a 32x21 render, smoothly enlarged.
    const DecodedPng three = decodePng(scratch / "three.png");
    const DecodedPng small = decodePng(scratch / "small.png");
    ASSERT_EQ(three.width, 96);
    ASSERT_EQ(three.height, 64);
    EXPECT_NE(three.pixels, plain.pixels);
    std::vector<uint32_t> expected(96 * 64);
    // The 32 and 96 after the sizes are the row lengths in pixels, the rows being packed. Three
    // times 21 rows is only 63, so the height is stretched by 64 / 21 to leave no empty row, and
    // the pixels must match exactly.
    scaleSmoothly(small.pixels.data(), 32, 21, 32, expected.data(), 96, 64, 96);
    EXPECT_EQ(three.pixels, expected);
}

// The top row with any fire in it, counted from the bottom, as a share of
// the picture's height.
double fireReach(const DecodedPng& png) {
    // Rows run from the top, so the first lit pixel found ends the search. In a picture 240 high,
    // a first lit row of 204 gives (240 - 204) / 240 = 0.15; an all-black picture gives 0. The
    // mask drops the top byte, which holds no colour.
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            if ((png.pixels[static_cast<size_t>(y) * png.width + x] & 0xFFFFFF) != 0)
                return static_cast<double>(png.height - y) / png.height;
    return 0;
}

// The size goes to --size as text and the area to automaticScale, so both must state the same
// dimensions.
struct SizeCase {
    const char* size;
    AreaSize area;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of SizeCase;
// without it a failing case would be shown as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.size; }

class DefaultScale : public Render, public ::testing::WithParamInterface<SizeCase> {};

// Unless told, render draws at play's automatic scale, so a loud passage's
// flames reach as far up an HD frame as up a small one; at scale 1 they
// would stay in the bottom twentieth of 1920x1080.
TEST_P(DefaultScale, FlamesFillTheFrameAtAnySize) {
    const SizeCase& c = GetParam();
    // Frame 72 is 2.9 s in, the end of the built-in beat's first loud passage.
    const std::vector<std::string> common = {"--size", c.size, "--frame", "72"};
    auto withOutput = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> all{"-o", scratch / name};
        all.insert(all.end(), common.begin(), common.end());
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    render(withOutput("default.png", {}));
    render(withOutput("chosen.png", {"--scale", std::to_string(automaticScale(c.area))}));
    const DecodedPng picture = decodePng(scratch / "default.png");
    ASSERT_EQ(picture.width, c.area.width);
    EXPECT_EQ(picture.pixels, decodePng(scratch / "chosen.png").pixels) << "the automatic scale";
    // A share of the height, so one limit serves the three sizes: 36 rows of 240, 162 of 1080, 288
    // of 1920.
    EXPECT_GE(fireReach(picture), 0.15) << "the flames' height";
}

const SizeCase kSizes[] = {
    {"320x240", {320, 240}},
    {"1920x1080", {1920, 1080}},
    {"1080x1920", {1080, 1920}},
};

INSTANTIATE_TEST_SUITE_P(Render, DefaultScale, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.size); });

// The width and height repeat what the size text says, for the box and the pixel loop, and must
// agree with it.
struct TitleCase {
    const char* size;
    int32_t width;
    int32_t height;
    const char* text;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.size; }

class Title : public Render, public ::testing::WithParamInterface<TitleCase> {};

// The title changes pixels in its box near the top and nowhere else, in a
// landscape and in an upright frame.
TEST_P(Title, DrawnInItsBoxOnly) {
    const TitleCase& c = GetParam();
    render({"-o", scratch / "plain.png", "--size", c.size, "--seconds", "3"});
    render({"-o", scratch / "titled.png", "--size", c.size, "--seconds", "3", "--title", c.text});
    const DecodedPng plain = decodePng(scratch / "plain.png");
    const DecodedPng titled = decodePng(scratch / "titled.png");
    ASSERT_EQ(plain.pixels.size(), titled.pixels.size());
    // Laid out here from the same text and frame size as the titled run, so the expected box
    // follows the title code instead of being fixed in the test.
    const TitleBox box = TitleText(c.text, c.width, c.height).box();
    EXPECT_LT(box.top + box.height, c.height / 3) << "above the flames";
    size_t inside = 0;
    size_t outside = 0;
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
            const size_t i = static_cast<size_t>(y) * c.width + x;
            const bool changed = plain.pixels[i] != titled.pixels[i];
            const bool in = x >= box.left && x < box.left + box.width && y >= box.top && y < box.top + box.height;
            (in ? inside : outside) += changed ? 1 : 0;
        }
    // At least a twentieth of the box must change, so a few stray pixels do not count as text.
    // None may change outside it, which also shows that the title does not disturb the fire.
    EXPECT_GT(inside, static_cast<size_t>(box.width * box.height / 20)) << "the text shows";
    EXPECT_EQ(outside, 0u);
}

const TitleCase kTitles[] = {
    {"320x240", 320, 240, "Fire \u2013 Live"},
    {"360x640", 360, 640, "\u041f\u043b\u0430\u043c\u044f \u2013 \u03a6\u03c9\u03c4\u03b9\u03ac"},
};

// Position 3 is the "x" only while the width has three digits: "320x240" becomes "320_240", but
// "1920x1080" would lose a digit and become "192_x1080".
INSTANTIATE_TEST_SUITE_P(Render, Title, ::testing::ValuesIn(kTitles),
                         [](const auto& info) { return std::string(info.param.size).replace(3, 1, "_"); });

// --title auto is "Artist – Title" from the tags, the title alone
// without an artist, and the file's name without a title.
TEST_F(Render, TitleFromTheTags) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is missing";
    writeSound(scratch / "tone.wav", sine(-6, 440, 44100, 44100, 1), 44100, 1);
    const struct {
        const char* file;
        const char* tags;
        const char* title;
    } cases[] = {
        {"both.flac", "-metadata artist='Sigur R\u00f3s' -metadata title='Hopp\u00edpolla'",
         "Sigur R\u00f3s \u2013 Hopp\u00edpolla"},
        {"title.m4a", "-metadata title='Only a title'", "Only a title"},
        {"untagged.ogg", "", "untagged"},
    };
    for (const auto& c : cases) {
        const std::string audio = scratch / c.file;
        // The / binds tighter than +, so the scratch paths are joined before the command text. The
        // single quotes keep spaces together, so no path or tag here may contain one. Each case
        // writes a new file name, as ffmpeg does not overwrite an existing file unasked.
        const std::string command = "ffmpeg -v error -i '" + scratch / "tone.wav" + "' " + c.tags + " '" + audio + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        render({audio, "-o", scratch / "auto.png", "--size", "160x120", "--title", "auto"});
        render({audio, "-o", scratch / "named.png", "--size", "160x120", "--title", c.title});
        // The title is not read from the picture: the automatic one must give the same bytes as
        // the expected text passed by hand.
        EXPECT_EQ(readFile(scratch / "auto.png"), readFile(scratch / "named.png")) << c.file;
    }
}

// The name is both the file's extension and the test's suffix, so it must be unique and purely
// alphanumeric. The format is libsndfile's container and encoding flags combined.
struct AudioFileCase {
    const char* name;
    int format;
    int32_t channels;
};

void PrintTo(const AudioFileCase& c, std::ostream* os) { *os << c.name; }

class RenderAudio : public Render, public ::testing::WithParamInterface<AudioFileCase> {};

TEST_P(RenderAudio, OneFramePerTickOfTheAudio) {
    const AudioFileCase& c = GetParam();
    const std::string audio = scratch / (std::string("tone.") + c.name);
    // 1.45 s at 10 fps: 15 frames cover it.
    writeSound(audio, sine(-6, 1000, 44100, 63945, c.channels), 44100, c.channels, c.format);
    render({audio, "-o", scratch / "tone.gif", "--size", "32x24", "--fps", "10"});
    const DecodedGif gif = decodeGif(scratch / "tone.gif");
    // 63945 samples / 44100 is 1.45 s, or 14.5 ticks, so the last half tick gets a whole frame;
    // rounding down would drop the end of the sound.
    EXPECT_EQ(gif.frames.size(), 15u);
    EXPECT_FALSE(allBlack(gif.frames.back()));
}

const AudioFileCase kAudioFiles[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2},
};

INSTANTIATE_TEST_SUITE_P(Formats, RenderAudio, ::testing::ValuesIn(kAudioFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brandolis::host::testing
