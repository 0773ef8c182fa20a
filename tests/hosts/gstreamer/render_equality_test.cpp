// SPDX-License-Identifier: MIT
// For the same audio file, size, rate and settings, the element draws the
// frames `brandolis render` draws, byte for byte.
#include "gst_test_support.h"
#include "test_audio.h"

namespace brandolis::gst::testing {
namespace {

struct FileCase {
    const char* name;
    int format;
    int32_t rate;
    int32_t channels;
    const char* colour;     // a settings file's colour, or nullptr for the default
    bool converter = true;  // audioconvert to F32 before the element, or the decoder's samples as they come
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
constexpr int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;

const FileCase kFiles[] = {
    {"wav_mono_44100", kWav, 44100, 1, nullptr},
    {"wav_stereo_48000", kWav, 48000, 2, nullptr},
    {"flac_stereo_44100", kFlac, 44100, 2, nullptr},
    {"flac_mono_48000", kFlac, 48000, 1, nullptr},
    {"ogg_stereo_44100", kOgg, 44100, 2, nullptr},
    {"ogg_mono_48000", kOgg, 48000, 1, nullptr},
    {"wav_stereo_44100_blue", kWav, 44100, 2, "40,120,255"},
    // More channels are folded to stereo as render folds them, whether
    // audioconvert hands them over as floats or the decoder as 16-bit samples.
    {"wav_5_1_converted", kWav, 48000, 6, nullptr},
    {"wav_5_1_decoded", kWav, 48000, 6, nullptr, false},
    {"flac_5_1_converted", kFlac, 44100, 6, nullptr},
    {"flac_5_1_decoded", kFlac, 44100, 6, nullptr, false},
    {"flac_3_channels", kFlac, 44100, 3, nullptr, false},
    {"flac_4_channels", kFlac, 44100, 4, nullptr, false},
    // A WAV file of 7 channels names no speakers: both take the usual order.
    {"wav_7_channels", kWav, 48000, 7, nullptr, false},
    {"wav_8_channels", kWav, 48000, 8, nullptr, false},
};

class RenderEquality : public ::testing::TestWithParam<FileCase> {
protected:
    ScratchDirectory scratch;
};

TEST_P(RenderEquality, ElementDrawsRendersFrames) {
    const FileCase& c = GetParam();
    constexpr int kWidth = 96;
    constexpr int kHeight = 64;
    constexpr int kFps = 20;
    // A little over 1.3 s: the last frame's window runs past the end.
    // GStreamer's Vorbis decoder may hand out a sample more at the end than
    // libsndfile reads; off a frame's moment, the count stays the same.
    const int64_t audioFrames = c.rate * 13 / 10 + 37;
    const std::string extension = c.format == kWav ? ".wav" : c.format == kFlac ? ".flac" : ".ogg";
    const std::string audio =
        writeSignal(scratch, std::string("audio") + extension, c.rate, c.channels, audioFrames, c.format);

    std::vector<std::string> renderExtra;
    std::string elementExtra;
    if (c.colour != nullptr) {
        const std::string settings = scratch / "colour.ini";
        unsigned r = 0, g = 0, b = 0;
        std::sscanf(c.colour, "%u,%u,%u", &r, &g, &b);
        host::testing::writeFile(settings, "[Brandolis]\nRed(0-255)=" + std::to_string(r) + "\nGreen(0-255)=" +
                                               std::to_string(g) + "\nBlue(0-255)=" + std::to_string(b) + "\n");
        renderExtra = {"--settings", settings};
        elementExtra = "settings=\"" + settings + "\"";
    }

    const size_t count = framesFor(audioFrames, c.rate, kFps);
    const std::vector<Frame> expected =
        renderedFrames(scratch, audio, kWidth, kHeight, kFps, static_cast<int>(count), renderExtra);

    const std::string description =
        c.converter ? fileToElement(audio, picture(kWidth, kHeight, kFps), "name=fire " + elementExtra)
                    : "filesrc location=\"" + audio + "\" ! decodebin ! brandolis name=fire " + elementExtra + " ! " +
                          picture(kWidth, kHeight, kFps) + " ! fakesink name=out";
    Pipeline pipeline(description);
    const Catch& caught = pipeline.catchFrames("out");
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);
    // Every channel reaches the element: the fold is its own.
    GstElement* fire = pipeline.byName("fire");
    GstPad* sink = gst_element_get_static_pad(fire, "sink");
    GstCaps* caps = gst_pad_get_current_caps(sink);
    ASSERT_NE(caps, nullptr);
    gint channels = 0;
    gst_structure_get_int(gst_caps_get_structure(caps, 0), "channels", &channels);
    EXPECT_EQ(channels, c.channels);
    gst_caps_unref(caps);
    gst_object_unref(sink);
    gst_object_unref(fire);
    EXPECT_TRUE(pipeline.warnings.empty()) << joined(pipeline.warnings);
    ASSERT_EQ(caught.frames.size(), count);
    EXPECT_EQ(firstDifference(caught.frames, expected), -1);
    EXPECT_FALSE(host::testing::allBlack(caught.frames.back().pixels));
}

INSTANTIATE_TEST_SUITE_P(Files, RenderEquality, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brandolis::gst::testing
