// SPDX-License-Identifier: MIT
// `brandolis render` to video files, read back the way players read them:
// ffprobe for the streams and their tags, ffmpeg for the decoded pictures and
// sound.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

#include "host_test_support.h"
#include "hosts/cli/output/background.h"

namespace brandolis::host::testing {
namespace {

bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// What a shell command prints on stdout; the paths in it are our own scratch
// paths, which hold no quotes.
std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

// One ffprobe entry of the file's first stream of a kind ("v" or "a").
std::string probe(const std::string& path, const char* stream, const char* entry) {
    std::string value = commandOutput(std::string("ffprobe -v error -count_frames -select_streams ") + stream +
                                      ":0 -show_entries stream=" + entry + " -of default=nw=1:nk=1 '" + path + "'");
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    return value;
}

// The decoded sound, mixed to one channel at rate.
std::vector<float> decodedSound(const std::string& path, int rate) {
    const std::string bytes =
        commandOutput("ffmpeg -v error -i '" + path + "' -map 0:a:0 -ac 1 -ar " + std::to_string(rate) + " -f f32le -");
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Every decoded picture as 0x00RRGGBB, converted as the stream's tags say.
std::vector<std::vector<uint32_t>> decodedPictures(const std::string& path, int width, int height) {
    const std::string bytes =
        commandOutput("ffmpeg -v error -i '" + path + "' -map 0:v:0 -f rawvideo -pix_fmt rgb24 -");
    const size_t frameBytes = static_cast<size_t>(width) * height * 3;
    std::vector<std::vector<uint32_t>> pictures;
    for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at + 3 * i);
            pixels[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
        pictures.push_back(std::move(pixels));
    }
    return pictures;
}

double psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift <= 16; shift += 8) {
            const double d = double((a[i] >> shift) & 0xFF) - double((b[i] >> shift) & 0xFF);
            squares += d * d;
        }
    const double mean = squares / (3.0 * static_cast<double>(a.size()));
    return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

// The top-level boxes of an MP4 or MOV file, in order.
std::vector<std::string> topLevelBoxes(const std::string& bytes) {
    std::vector<std::string> boxes;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        uint64_t size = uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | p[3];
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | p[i];
        }
        boxes.push_back(bytes.substr(at + 4, 4));
        if (size < 8) break;
        at += size;
    }
    return boxes;
}

class Video : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"ffprobe", "ffmpeg"})
            if (!haveTool(tool)) GTEST_SKIP() << tool << " is missing";
    }

    RunResult render(std::vector<std::string> args) {
        const std::string tmp = scratch / "tmp";
        fs::create_directories(tmp);
        args.insert(args.begin(), "render");
        RunResult result = runHost(scratch, args, {{"TMPDIR", tmp}});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(fs::is_empty(tmp)) << "left behind in TMPDIR";
        return result;
    }

    ScratchDirectory scratch;
};

struct ContainerCase {
    const char* name;
    const char* extension;
    const char* size;
    bool sourceAudio;  // false: the built-in beat is the sound track
    const char* videoCodec;
    const char* audioCodec;
    const char* colourSpace;  // and transfer and primaries, which go with it
    const char* primaries;
};

void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.name; }

class Containers : public Video, public ::testing::WithParamInterface<ContainerCase> {};

TEST_P(Containers, StreamsTagsLengthsAndPictures) {
    const ContainerCase& c = GetParam();
    const std::string out = scratch / (std::string("fire") + c.extension);
    std::vector<std::string> args;
    // 2.02 s of audio at 25 fps: 51 frames, the last one reaching past the
    // sound's end by less than a frame. The beat is cut at 2 s: 50 frames.
    double seconds = 2.0;
    if (c.sourceAudio) {
        const std::string audio = scratch / "tone.wav";
        writeSound(audio, sine(-6, 440, 44100, 89082, 2), 44100, 2);
        seconds = 89082.0 / 44100.0;
        args = {audio};
    } else {
        args = {"--seconds", "2"};
    }
    const int64_t frames = c.sourceAudio ? 51 : 50;
    std::vector<std::string> common = args;
    common.insert(common.end(), {"--size", c.size});
    args = common;
    args.insert(args.end(), {"-o", out});
    render(args);
    for (const std::string& name : scratch.names())
        EXPECT_EQ(name.find(".partial"), std::string::npos) << "left behind: " << name;

    EXPECT_EQ(probe(out, "v", "codec_name"), c.videoCodec);
    EXPECT_EQ(probe(out, "v", "pix_fmt"), "yuv420p");
    EXPECT_EQ(probe(out, "v", "color_range"), "tv");
    EXPECT_EQ(probe(out, "v", "color_space"), c.colourSpace);
    EXPECT_EQ(probe(out, "v", "color_transfer"), c.colourSpace);
    EXPECT_EQ(probe(out, "v", "color_primaries"), c.primaries);
    EXPECT_EQ(probe(out, "v", "nb_read_frames"), std::to_string(frames));
    EXPECT_EQ(probe(out, "a", "codec_name"), c.audioCodec);
    const std::vector<float> sound = decodedSound(out, 44100);
    EXPECT_NEAR(static_cast<double>(sound.size()) / 44100.0, seconds, 1.0 / 25) << "the sound's length";
    EXPECT_NEAR(static_cast<double>(sound.size()) / 44100.0, static_cast<double>(frames) / 25, 1.0 / 25)
        << "sound and pictures end together";

    if (std::string(c.extension) == ".mp4" || std::string(c.extension) == ".mov") {
        const std::vector<std::string> boxes = topLevelBoxes(readFile(out));
        const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        ASSERT_TRUE(moov != boxes.end() && mdat != boxes.end());
        EXPECT_LT(moov, mdat) << "the index goes first, so playback starts before the download ends";
    }

    // The video's frame k is render's frame k, to within what the codec
    // costs at the default quality.
    const std::string png = scratch / "frame.png";
    std::vector<std::string> still = common;
    still.insert(still.end(), {"-o", png, "--frame", "40"});
    render(still);
    const DecodedPng expected = decodePng(png);
    const auto pictures = decodedPictures(out, expected.width, expected.height);
    ASSERT_EQ(pictures.size(), static_cast<size_t>(frames));
    ASSERT_FALSE(allBlack(expected.pixels));
    EXPECT_GE(psnr(pictures[40], expected.pixels), 40.0);
}

const ContainerCase kContainers[] = {
    {"mp4", ".mp4", "320x240", true, "h264", "aac", "smpte170m", "smpte170m"},
    {"mp4_hd", ".mp4", "1280x720", true, "h264", "aac", "bt709", "bt709"},
    {"mov", ".mov", "320x240", true, "h264", "aac", "smpte170m", "smpte170m"},
    {"mkv", ".mkv", "320x240", true, "h264", "flac", "smpte170m", "smpte170m"},
    {"mkv_builtin_beat", ".mkv", "320x240", false, "h264", "flac", "smpte170m", "smpte170m"},
    {"webm", ".webm", "320x240", true, "vp9", "opus", "smpte170m", "smpte170m"},
};

INSTANTIATE_TEST_SUITE_P(Render, Containers, ::testing::ValuesIn(kContainers),
                         [](const auto& info) { return std::string(info.param.name); });

struct LengthCase {
    const char* name;
    const char* extension;
    int rate;
    int frames;     // of the source
    int channels;   // of the source; more than two are downmixed to stereo
    int trackRate;  // of the sound track, as ffprobe gives it
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class EveryRateAndLength : public Video, public ::testing::WithParamInterface<LengthCase> {};

// 15360 samples are a whole number of AAC's 1024-sample frames and of Opus's
// 960: the encoder's FIFO and the resampler are both empty at the end.
// One more leaves a short last frame; a single sample, or fewer than a frame,
// is all last frame. Each container meets each kind of length, at a rate it
// takes as it is and at one it resamples.
TEST_P(EveryRateAndLength, WholeTrackAndEveryPicture) {
    const LengthCase& c = GetParam();
    const std::string audio = scratch / "source.wav";
    writeSound(audio, sine(-6, 440, c.rate, c.frames, c.channels), c.rate, c.channels);
    const std::string out = scratch / (std::string("fire") + c.extension);
    render({audio, "-o", out, "--size", "64x48"});

    const int64_t pictures = std::max<int64_t>(1, (int64_t{c.frames} * 25 + c.rate - 1) / c.rate);
    EXPECT_EQ(probe(out, "v", "nb_read_frames"), std::to_string(pictures));
    EXPECT_EQ(probe(out, "a", "sample_rate"), std::to_string(c.trackRate));
    EXPECT_EQ(probe(out, "a", "channels"), std::to_string(std::min(c.channels, 2)));
    // Decoders may keep a little of the last codec frame's padding: the
    // sound is the source's length to within one picture.
    const std::vector<float> sound = decodedSound(out, c.rate);
    EXPECT_NEAR(static_cast<double>(sound.size()), c.frames, c.rate / 25.0) << "the sound's length";
}

const LengthCase kLengths[] = {
    {"mp4_8k_whole_mono", ".mp4", 8000, 15360, 1, 8000},
    {"mp4_44k_one_more_stereo", ".mp4", 44100, 15361, 2, 44100},
    {"mp4_48k_whole_stereo", ".mp4", 48000, 15360, 2, 48000},
    {"mp4_96k_whole_mono", ".mp4", 96000, 15360, 1, 48000},
    {"mp4_192k_one_sample_stereo", ".mp4", 192000, 1, 2, 48000},
    {"mp4_22k_short_5_1", ".mp4", 22050, 500, 6, 22050},
    {"mov_88k_whole_stereo", ".mov", 88200, 15360, 2, 48000},
    {"mov_11k_one_sample_mono", ".mov", 11025, 1, 1, 11025},
    {"mkv_32k_whole_5_1", ".mkv", 32000, 15360, 6, 32000},
    {"mkv_16k_one_more_mono", ".mkv", 16000, 15361, 1, 16000},
    {"mkv_192k_short_stereo", ".mkv", 192000, 500, 2, 192000},
    {"webm_48k_whole_stereo", ".webm", 48000, 15360, 2, 48000},
    {"webm_44k_whole_mono", ".webm", 44100, 15360, 1, 48000},
    {"webm_16k_one_sample_stereo", ".webm", 16000, 1, 2, 48000},
    {"webm_8k_one_more_5_1", ".webm", 8000, 15361, 6, 48000},
    {"webm_96k_short_mono", ".webm", 96000, 500, 1, 48000},
};

INSTANTIATE_TEST_SUITE_P(Render, EveryRateAndLength, ::testing::ValuesIn(kLengths),
                         [](const auto& info) { return std::string(info.param.name); });

struct MatroskaSoundCase {
    const char* name;
    int format;         // the source's, for libsndfile
    const char* codec;  // in the file
    bool exact;         // the decoded samples are the source's
};

void PrintTo(const MatroskaSoundCase& c, std::ostream* os) { *os << c.name; }

class MatroskaSound : public Video, public ::testing::WithParamInterface<MatroskaSoundCase> {};

// Raw samples are stored losslessly as FLAC; a compressed source goes in as
// it is, never encoded a second time.
TEST_P(MatroskaSound, LosslessOrAsItCame) {
    const MatroskaSoundCase& c = GetParam();
    const std::string audio = scratch / (std::string("tone.") + c.name);
    writeSound(audio, sine(-3, 1000, 48000, 48000, 1), 48000, 1, c.format);
    render({audio, "-o", scratch / "fire.mkv", "--size", "64x48"});
    EXPECT_EQ(probe(scratch / "fire.mkv", "a", "codec_name"), c.codec);
    EXPECT_EQ(probe(scratch / "fire.mkv", "a", "sample_rate"), "48000") << "not resampled";
    // The samples as the file holds them.
    SF_INFO info{};
    SNDFILE* file = sf_open(audio.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> source(static_cast<size_t>(info.frames));
    sf_readf_float(file, source.data(), info.frames);
    sf_close(file);
    const std::vector<float> decoded = decodedSound(scratch / "fire.mkv", 48000);
    EXPECT_NEAR(static_cast<double>(decoded.size()), static_cast<double>(source.size()), 48000.0 / 25);
    if (!c.exact) return;
    ASSERT_EQ(decoded.size(), source.size());
    for (size_t i = 0; i < source.size(); ++i)
        ASSERT_EQ(std::lround(decoded[i] * 32768), std::lround(source[i] * 32768)) << "sample " << i;
}

const MatroskaSoundCase kMatroskaSounds[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "flac", true},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac", true},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "vorbis", false},
};

INSTANTIATE_TEST_SUITE_P(Render, MatroskaSound, ::testing::ValuesIn(kMatroskaSounds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Video, NoAudioAndChosenEncoders) {
    render({"-o", scratch / "quiet.mp4", "--size", "64x48", "--seconds", "1", "--no-audio"});
    EXPECT_EQ(probe(scratch / "quiet.mp4", "v", "nb_read_frames"), "25");
    EXPECT_EQ(probe(scratch / "quiet.mp4", "a", "codec_name"), "");
    render({"-o", scratch / "other.mkv", "--size", "64x48", "--seconds", "1", "--video-codec", "ffv1", "--audio-codec",
            "pcm_s16le"});
    EXPECT_EQ(probe(scratch / "other.mkv", "v", "codec_name"), "ffv1");
    EXPECT_EQ(probe(scratch / "other.mkv", "a", "codec_name"), "pcm_s16le");
    render({"-o", scratch / "crf.mp4", "--size", "320x240", "--seconds", "2", "--crf", "40"});
    render({"-o", scratch / "default.mp4", "--size", "320x240", "--seconds", "2"});
    EXPECT_LT(fs::file_size(scratch / "crf.mp4"), fs::file_size(scratch / "default.mp4")) << "--crf 40 is coarser";
}

// The writer makes pictures from the drawn frames on several threads at
// once; each frame of the video is still the frame render draws at its
// moment, closer to it than to its neighbours.
TEST_F(Video, PicturesMadeInParallelStayInOrder) {
    const std::string out = scratch / "hd.mp4";
    const std::vector<std::string> common = {"--size", "640x360", "--seconds", "1", "--title", "In order"};
    std::vector<std::string> args = common;
    args.insert(args.end(), {"-o", out});
    args.insert(args.begin(), "render");
    const RunResult result = runHost(scratch, args, {{"BRANDOLIS_PICTURE_THREADS", "4"}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto pictures = decodedPictures(out, 640, 360);
    ASSERT_EQ(pictures.size(), 25u);
    for (int k : {4, 11, 19}) {
        auto frame = [&](int index) {
            std::vector<std::string> still = common;
            still.insert(still.end(), {"-o", scratch / "frame.png", "--frame", std::to_string(index)});
            render(still);
            return decodePng(scratch / "frame.png").pixels;
        };
        const double own = psnr(pictures[static_cast<size_t>(k)], frame(k));
        EXPECT_GE(own, 40.0) << "frame " << k;
        EXPECT_GT(own, psnr(pictures[static_cast<size_t>(k)], frame(k - 1))) << "frame " << k;
        EXPECT_GT(own, psnr(pictures[static_cast<size_t>(k)], frame(k + 1))) << "frame " << k;
    }
}

// What video sites ask of the pictures: a keyframe every 2 s, so that a
// seek or a cut never waits for one (x264 alone would wait 10 s, VP9 over 4). Packets flagged key are what the
// container indexes as places to start.
TEST_F(Video, KeyframeAtLeastEveryTwoSeconds) {
    for (const char* extension : {".mp4", ".webm"}) {
        const std::string out = scratch / (std::string("fire") + extension);
        render({"-o", out, "--size", "64x48", "--seconds", "7"});
        const std::string packets = commandOutput(
            "ffprobe -v error -select_streams v:0 -show_entries "
            "packet=pts,flags -of csv=p=0 '" +
            out + "'");
        std::vector<int64_t> keys;  // in the stream's time base
        std::istringstream lines(packets);
        for (std::string line; std::getline(lines, line);)
            if (const size_t comma = line.find(','); comma != std::string::npos && line[comma + 1] == 'K')
                keys.push_back(std::stoll(line.substr(0, comma)));
        std::sort(keys.begin(), keys.end());
        ASSERT_FALSE(keys.empty()) << extension;
        const auto timeBase = probe(out, "v", "time_base");
        const int64_t perSecond = std::stoll(timeBase.substr(timeBase.find('/') + 1));
        EXPECT_LE(keys.front(), perSecond / 25) << extension << ": the first picture is a keyframe";
        // At fixed places too: the fire's flares are no scene changes to
        // spend extra keyframes on. 7 s hold those at 0, 2, 4 and 6 s.
        EXPECT_EQ(keys.size(), 4u) << extension << ": " << packets;
        keys.push_back(7 * perSecond);  // the end, for the last stretch
        for (size_t i = 1; i < keys.size(); ++i)
            EXPECT_LE(keys[i] - keys[i - 1], 2 * perSecond)
                << extension << ": keyframes at " << keys[i - 1] << " and " << keys[i] << " (1/" << perSecond << " s)";
    }
}

// Loud bursts at known moments in silence: the fire flares at the burst's
// frame and the decoded sound has the burst at the same moment, so nothing in
// the file shifts one against the other.
TEST_F(Video, PicturesAndSoundStayInStep) {
    constexpr int kRate = 44100;
    const double bursts[] = {2.0, 3.6};
    std::vector<float> track(5 * kRate, 0.0f);
    for (double at : bursts)
        for (int i = 0; i < kRate / 5; ++i) track[static_cast<size_t>(at * kRate) + i] = (i / 10) % 2 ? -0.9f : 0.9f;
    writeSound(scratch / "bursts.wav", track, kRate, 1);
    constexpr int kWidth = 320;
    constexpr int kHeight = 48;
    render({scratch / "bursts.wav", "-o", scratch / "bursts.mp4", "--size", "320x48"});

    const auto pictures = decodedPictures(scratch / "bursts.mp4", kWidth, kHeight);
    ASSERT_EQ(pictures.size(), 125u);
    // The bottom row, where new fire starts.
    std::vector<double> bottom;
    for (const auto& picture : pictures) {
        double sum = 0;
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = picture[static_cast<size_t>(kHeight - 1) * kWidth + x];
            sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        }
        bottom.push_back(sum / kWidth);
    }
    const std::vector<float> sound = decodedSound(scratch / "bursts.mp4", kRate);
    for (double at : bursts) {
        const int expected = static_cast<int>(at * 25);
        // The flare: the frame that brightens most against the one before.
        int flare = expected - 10;
        for (int k = expected - 10; k <= expected + 10; ++k)
            if ((bottom[k] + 1) / (bottom[k - 1] + 1) > (bottom[flare] + 1) / (bottom[flare - 1] + 1)) flare = k;
        EXPECT_NEAR(flare, expected, 1) << "burst at " << at << " s";
        size_t onset = static_cast<size_t>((at - 0.5) * kRate);
        while (onset < sound.size() && std::fabs(sound[onset]) < 0.3f) ++onset;
        EXPECT_NEAR(static_cast<double>(onset) / kRate, at, 1.0 / 25) << "burst at " << at << " s";
    }
}

// A picture whose every pixel is known, written as a PNG.
void writePng(const std::string& path, int width, int height, const std::function<uint32_t(int, int)>& colour) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) << image.message;
}

struct BackgroundCase {
    const char* name;
    const char* output;   // the file render writes
    const char* picture;  // the background: gradient.png, bands.png or flat.jpg
    int tolerance;        // what the output may change in a channel; -1: lossy, judged by PSNR
    double minPsnr;       // of the output against the blend
};

void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

class Background : public Video, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(Background, ShowsWhereTheFireIsBlackAndNeverDarkens) {
    const BackgroundCase& c = GetParam();
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    // The same size as the frame: the picture as it is.
    writePng(scratch / "gradient.png", kWidth, kHeight,
             [](int x, int y) { return uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | 0x60; });
    // 4:1 bands, green, grey, grey, blue: covering a 4:3 frame keeps only the
    // middle, all grey; a stretch would show green and blue at the sides.
    writePng(scratch / "bands.png", 40, 10, [](int x, int) {
        return x < 10 ? 0x00C000u : x < 30 ? 0x808080u : 0x0000C0u;
    });
    writePng(scratch / "flat.png", 30, 30, [](int, int) { return 0x6496C8u; });
    if (std::string(c.picture) == "flat.jpg") {
        ASSERT_EQ(
            std::system(
                ("ffmpeg -v error -i '" + scratch / "flat.png" + "' -q:v 2 '" + scratch / "flat.jpg" + "'").c_str()),
            0);
    }
    const std::string picture = scratch / c.picture;
    std::vector<uint32_t> behind;
    if (std::string(c.picture) == "gradient.png")
        behind = decodePng(picture).pixels;
    else
        behind.assign(kWidth * kHeight, std::string(c.picture) == "bands.png" ? 0x808080u : 0x6496C8u);

    const std::vector<std::string> common = {"--size", "64x48", "--seconds", "2"};
    auto withOutput = [&](const std::string& out, std::vector<std::string> more) {
        std::vector<std::string> all{"-o", scratch / out};
        all.insert(all.end(), common.begin(), common.end());
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    render(withOutput("fire.png", {}));
    render(withOutput(c.output, {"--background", picture}));
    const std::vector<uint32_t> fire = decodePng(scratch / "fire.png").pixels;
    std::vector<uint32_t> shown;
    const std::string output = c.output;
    if (output.ends_with(".png")) {
        shown = decodePng(scratch / output).pixels;
    } else {
        const auto pictures = decodedPictures(scratch / output, kWidth, kHeight);
        ASSERT_EQ(pictures.size(), 50u);
        shown = pictures.back();
    }
    ASSERT_EQ(shown.size(), fire.size());
    std::vector<uint32_t> expected(fire.size());
    size_t black = 0;
    double pictureError = 0;  // where the fire is black
    double brighterBy = 0;    // where it burns: how much the blend adds to the picture
    for (size_t i = 0; i < fire.size(); ++i) {
        const bool burns = (fire[i] & 0xFFFFFF) != 0;
        black += burns ? 0 : 1;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t f = (fire[i] >> shift) & 0xFF;
            const uint32_t b = (behind[i] >> shift) & 0xFF;
            const int s = static_cast<int>((shown[i] >> shift) & 0xFF);
            expected[i] |= screenChannel(f, b) << shift;
            if (c.tolerance >= 0) {
                // Lossless outputs: the blend itself, pixel by pixel.
                ASSERT_NEAR(s, static_cast<int>(screenChannel(f, b)), c.tolerance) << "pixel " << i;
                ASSERT_GE(s + c.tolerance, static_cast<int>(std::max(f, b))) << "pixel " << i;
            }
            if (burns)
                brighterBy += s - static_cast<int>(b);
            else
                pictureError += std::abs(s - static_cast<int>(b));
        }
    }
    ASSERT_GT(black, fire.size() / 4) << "the fixture needs black fire for the picture to show";
    ASSERT_LT(black, fire.size()) << "and fire over it";
    EXPECT_LE(pictureError / (3.0 * static_cast<double>(black)), c.tolerance >= 0 ? c.tolerance : 2.0)
        << "the picture as it is where the fire is black";
    EXPECT_GT(brighterBy, 0) << "the fire brightens the picture";
    EXPECT_GE(psnr(shown, expected), c.minPsnr);
}

const BackgroundCase kBackgrounds[] = {
    {"png_as_it_is", "out.png", "gradient.png", 0, 99},
    {"png_covering", "out.png", "bands.png", 1, 45},
    {"jpeg", "out.png", "flat.jpg", 3, 40},
    {"gif", "out.gif", "bands.png", -1, 30},
    {"y4m", "out.y4m", "bands.png", -1, 30},
    {"mp4", "out.mp4", "bands.png", -1, 30},
};

INSTANTIATE_TEST_SUITE_P(Render, Background, ::testing::ValuesIn(kBackgrounds),
                         [](const auto& info) { return std::string(info.param.name); });

// The two ways a directory can refuse a video: no room for it, or no writing
// at all. No room needs the right to mount a small tmpfs, and is skipped
// without it; no writing is a read-only mount for root, whom permissions do
// not stop, and a directory without write permission for everyone else.
class RefusingDirectory : public Video {
protected:
    void TearDown() override {
        if (mounted) umount2(directory.c_str(), MNT_DETACH);
        if (!directory.empty()) fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add);
    }

    void mountSmall(const char* options) {
        directory = scratch / "small";
        fs::create_directory(directory);
        if (mount("tmpfs", directory.c_str(), "tmpfs", 0, options) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
        mounted = true;
    }

    void makeReadOnly() {
        if (geteuid() != 0) {
            directory = scratch / "read_only";
            fs::create_directory(directory);
            fs::permissions(directory, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            return;
        }
        mountSmall("size=256k");
        if (IsSkipped()) return;
        ASSERT_EQ(mount("tmpfs", directory.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k"), 0)
            << std::strerror(errno);
    }

    std::string directory;
    bool mounted = false;
};

TEST_F(RefusingDirectory, FullDiskFailsLeavingNothing) {
    mountSmall("size=256k");
    if (IsSkipped()) return;
    const RunResult result = runHost(
        scratch, {"render", "-o", directory + "/big.mp4", "--size", "640x480", "--seconds", "10", "--crf", "0"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("writing the file failed"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_empty(directory));
}

TEST_F(RefusingDirectory, ReadOnlyDirectoryIsRefusedAtOnce) {
    makeReadOnly();
    if (IsSkipped() || HasFatalFailure()) return;
    const RunResult result = runHost(scratch, {"render", "-o", directory + "/out.mp4", "--size", "64x48"});
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find("cannot write in"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_empty(directory));
}

}  // namespace
}  // namespace brandolis::host::testing
