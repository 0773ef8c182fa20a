// SPDX-License-Identifier: MIT
// The sizes the element offers are the sizes it can draw, and it settles on
// one downstream takes even when downstream's first choice is out of reach.
#include "gst_test_support.h"

namespace brandolis::gst::testing {
namespace {

// The width and height of the caps on one pad of a named element.
std::pair<int, int> sizeOn(const Pipeline& pipeline, const std::string& name, const char* pad) {
    GstElement* element = pipeline.byName(name);
    GstPad* at = gst_element_get_static_pad(element, pad);
    GstCaps* caps = gst_pad_get_current_caps(at);
    std::pair<int, int> size{0, 0};
    if (caps != nullptr) {
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &size.first);
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", &size.second);
        gst_caps_unref(caps);
    }
    gst_object_unref(at);
    gst_object_unref(element);
    return size;
}

struct ScaleCase {
    const char* name;
    int width;
    int height;
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class AfterAScaler : public ::testing::TestWithParam<ScaleCase> {};

// A scaler after the element offers the size asked for first and any size
// after it: the element draws a size of its own and the scaler makes it fit.
TEST_P(AfterAScaler, ThePipelineRuns) {
    const ScaleCase c = GetParam();
    Pipeline pipeline("audiotestsrc num-buffers=3 ! brandolis name=fire ! videoscale ! video/x-raw,width=" +
                      std::to_string(c.width) + ",height=" + std::to_string(c.height) + " ! fakesink name=out");
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);
    const auto [width, height] = sizeOn(pipeline, "fire", "src");
    EXPECT_GT(width, 0);
    EXPECT_LE(int64_t{width} * height, int64_t{7680} * 4320);
    EXPECT_EQ(sizeOn(pipeline, "out", "sink"), std::make_pair(c.width, c.height));
}

INSTANTIATE_TEST_SUITE_P(Sizes, AfterAScaler,
                         ::testing::Values(ScaleCase{"wider_than_8k", 8192, 4320},
                                           ScaleCase{"taller_than_8k", 4320, 8192},
                                           ScaleCase{"past_every_side", 9000, 9000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Downstream's pixel-aspect-ratio, whatever it is, links; the caps say the
// one the frames are drawn for, square when downstream leaves it free.
TEST(Caps, AnyPixelAspectRatioLinks) {
    struct Case {
        const char* asked;  // after the element's size, or nothing
        int numerator;
        int denominator;
    } cases[] = {{"", 1, 1},
                 {",pixel-aspect-ratio=4/3", 4, 3},
                 {",pixel-aspect-ratio=10/11", 10, 11},
                 {",pixel-aspect-ratio=[1/2,2/1]", 1, 1}};
    for (const Case& c : cases) {
        Pipeline pipeline("audiotestsrc num-buffers=2 ! brandolis name=fire ! video/x-raw,width=64,height=48" +
                          std::string(c.asked) + " ! fakesink name=out");
        const Catch& caught = pipeline.catchFrames("out");
        ASSERT_TRUE(pipeline.run()) << c.asked << ": " << joined(pipeline.errors);
        EXPECT_FALSE(caught.frames.empty()) << c.asked;
        GstElement* fire = pipeline.byName("fire");
        GstPad* src = gst_element_get_static_pad(fire, "src");
        GstCaps* caps = gst_pad_get_current_caps(src);
        ASSERT_NE(caps, nullptr) << c.asked;
        gint numerator = 0;
        gint denominator = 0;
        EXPECT_TRUE(
            gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "pixel-aspect-ratio", &numerator, &denominator))
            << c.asked;
        EXPECT_EQ(std::make_pair(numerator, denominator), std::make_pair(c.numerator, c.denominator)) << c.asked;
        gst_caps_unref(caps);
        gst_object_unref(src);
        gst_object_unref(fire);
    }
}

// The source template offers the sizes the element can draw and none past
// them: no side above 8192 and no more pixels than 7680×4320. Each size
// offered runs.
TEST(Caps, TheTemplateOffersExactlyTheDrawableSizes) {
    GstElement* element = gst_element_factory_make("brandolis", nullptr);
    ASSERT_NE(element, nullptr);
    GstCaps* offered =
        gst_pad_template_get_caps(gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(element), "src"));
    gst_object_unref(element);
    struct Case {
        int width;
        int height;
        bool offered;
    } cases[] = {{7680, 4320, true}, {4320, 7680, true},  {8192, 4050, true},  {4050, 8192, true},
                 {1, 1, true},       {8192, 4320, false}, {7681, 4320, false}, {4320, 7681, false},
                 {8193, 1, false},   {8192, 4051, false}};
    for (const Case& c : cases) {
        const std::string size = "video/x-raw,width=" + std::to_string(c.width) + ",height=" + std::to_string(c.height);
        GstCaps* asked = gst_caps_from_string(size.c_str());
        EXPECT_EQ(gst_caps_can_intersect(offered, asked), c.offered) << size;
        gst_caps_unref(asked);
        if (!c.offered) continue;
        Pipeline pipeline("audiotestsrc num-buffers=1 samplesperbuffer=2000 ! brandolis ! " + size + " ! fakesink");
        EXPECT_TRUE(pipeline.run()) << size << ": " << joined(pipeline.errors);
    }
    gst_caps_unref(offered);
}

}  // namespace
}  // namespace brandolis::gst::testing
