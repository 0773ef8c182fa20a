// SPDX-License-Identifier: MIT
// The element draws a smaller area and scales it up as `brandolis render
// --scale N` does, by default at the scale that keeps the flames at their
// full height whatever the picture's size.
#include "gst_test_support.h"
#include "hosts/common/area_scale.h"
#include "hosts/common/smooth_scale.h"
#include "test_audio.h"

namespace brandolis::gst::testing {
namespace {

struct ScaleCase {
    const char* name;
    int width;
    int height;
    int property;  // the element's scale property; -1 leaves it unset
    int render;    // render's --scale
    bool paddedPool = false;
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

const ScaleCase kScales[] = {
    // Unset, a 1080p picture gets the automatic scale, 6: an area of 320x180.
    {"automatic_1080p", 1920, 1080, -1, 6},
    {"zero_is_automatic_720p", 1280, 720, 0, 4},
    // Sides the scale does not divide: the area is rounded down and still
    // stretched over the whole picture.
    {"three_uneven", 1001, 701, 3, 3},
    {"one_draws_every_pixel", 400, 300, 1, 1},
    // Rows padded in downstream's pool are scaled into row by row.
    {"padded_rows", 642, 362, 2, 2, true},
};

class Scale : public ::testing::TestWithParam<ScaleCase> {
protected:
    ScratchDirectory scratch;
};

TEST_P(Scale, FramesAreRendersAtTheSameScale) {
    const ScaleCase& c = GetParam();
    constexpr int kRate = 44100;
    constexpr int kFps = 25;
    const int64_t audioFrames = kRate * 3 / 10;
    const std::string audio =
        writeSignal(scratch, "audio.wav", kRate, 2, audioFrames, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const size_t count = framesFor(audioFrames, kRate, kFps);
    const std::vector<Frame> expected = renderedFrames(scratch, audio, c.width, c.height, kFps, static_cast<int>(count),
                                                       {"--scale", std::to_string(c.render)});

    const std::string property = c.property < 0 ? "" : "scale=" + std::to_string(c.property);
    Pipeline pipeline(fileToElement(audio, picture(c.width, c.height, kFps), property));
    SinkBehaviour behaviour;
    behaviour.paddedPool = c.paddedPool;
    const Catch& caught = pipeline.catchFrames("out", behaviour);
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);
    ASSERT_EQ(caught.frames.size(), count);
    if (c.paddedPool) {
        EXPECT_GT(caught.frames[0].stride, 4 * c.width);
    }
    EXPECT_EQ(firstDifference(caught.frames, expected), -1);
    EXPECT_FALSE(host::testing::allBlack(caught.frames.back().pixels));
}

INSTANTIATE_TEST_SUITE_P(Scales, Scale, ::testing::ValuesIn(kScales),
                         [](const auto& info) { return std::string(info.param.name); });

// Pixels that are not square: the module draws the picture as it is shown,
// in square cells, and the area is stretched over the picture's pixels.
TEST(ScaleProperty, CellsShowSquareWhateverThePixelAspectRatio) {
    struct Case {
        const char* par;
        int width;
        int height;
        int scale;
        int areaWidth;  // the picture shown in square pixels, divided by the scale
        int areaHeight;
    } cases[] = {
        {"2/1", 64, 48, 1, 64, 24},  // wide pixels: half as many rows
        {"1/2", 64, 48, 1, 32, 48},  // narrow ones: half as many columns
        {"4/3", 96, 72, 2, 48, 27},  // 96x54 shown square, halved
    };
    ScratchDirectory scratch;
    constexpr int kRate = 44100;
    constexpr int kFps = 25;
    const int64_t audioFrames = kRate * 3 / 10;
    const std::string audio =
        writeSignal(scratch, "audio.wav", kRate, 2, audioFrames, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const size_t count = framesFor(audioFrames, kRate, kFps);
    for (const Case& c : cases) {
        std::vector<Frame> expected =
            renderedFrames(scratch, audio, c.areaWidth, c.areaHeight, kFps, static_cast<int>(count));
        for (Frame& frame : expected) {
            std::vector<uint32_t> stretched(static_cast<size_t>(c.width) * c.height);
            host::scaleSmoothly(frame.pixels.data(), frame.width, frame.height, frame.width, stretched.data(), c.width,
                                c.height, c.width);
            frame = Frame{GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, c.width, c.height, 4 * c.width, stretched};
        }
        Pipeline pipeline(fileToElement(audio, picture(c.width, c.height, kFps) + ",pixel-aspect-ratio=" + c.par,
                                        "scale=" + std::to_string(c.scale)));
        const Catch& caught = pipeline.catchFrames("out");
        ASSERT_TRUE(pipeline.run()) << c.par << ": " << joined(pipeline.errors);
        ASSERT_EQ(caught.frames.size(), count) << c.par;
        EXPECT_EQ(firstDifference(caught.frames, expected), -1) << c.par;
    }
}

// The automatic scale is the hosts' shared rule, the one `play` uses.
TEST(ScaleProperty, TheAutomaticScaleIsTheSharedRule) {
    for (const ScaleCase& c : kScales)
        if (c.property <= 0) {
            EXPECT_EQ(host::automaticScale({c.width, c.height}), c.render) << c.name;
        }
}

// A new scale while playing is a new area, and so a new fire, from the next
// frame on; the picture keeps its size.
TEST(ScaleProperty, ChangesWhilePlaying) {
    constexpr int kRate = 44100;
    const std::vector<float> samples = changingSignal(kRate, 1, kRate / 2);
    auto run = [&](bool change) {
        Pipeline pipeline(appsrcAudio(kRate, 1) + " ! brandolis name=fire scale=1 ! " + picture(160, 120, 25) +
                          " ! fakesink name=out");
        GstElement* fire = pipeline.byName("fire");
        SinkBehaviour behaviour;
        behaviour.afterFrame = [&](size_t frame) {
            if (frame == 4 && change) g_object_set(fire, "scale", 4, nullptr);
        };
        const Catch& caught = pipeline.catchFrames("out", behaviour);
        pushAudio(pipeline, "src", samples, kRate, 1, 1024);
        EXPECT_TRUE(pipeline.run()) << joined(pipeline.errors);
        gst_object_unref(fire);
        return caught.frames;
    };
    const std::vector<Frame> steady = run(false);
    const std::vector<Frame> changed = run(true);
    ASSERT_EQ(changed.size(), steady.size());
    EXPECT_EQ(firstDifference(changed, steady), 5);
    for (const Frame& frame : changed) EXPECT_EQ(std::make_pair(frame.width, frame.height), std::make_pair(160, 120));
}

}  // namespace
}  // namespace brandolis::gst::testing
