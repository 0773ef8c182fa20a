// SPDX-License-Identifier: MIT
// Players reach the element as playbin's visualisation.
#include "gst_test_support.h"
#include "test_audio.h"

namespace brandolis::gst::testing {
namespace {

TEST(Playbin, VisPluginDrawsTheFire) {
    ScratchDirectory scratch;
    const std::string audio = writeSignal(scratch, "song.wav", 44100, 2, 44100 * 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    gchar* uri = gst_filename_to_uri(audio.c_str(), nullptr);
    Pipeline pipeline(std::string("playbin uri=\"") + uri + "\" flags=audio+vis vis-plugin=brandolis "
                      "audio-sink=\"fakesink sync=false\" video-sink=\"fakesink name=out sync=false\"");
    g_free(uri);
    GstElement* videoSink = nullptr;
    g_object_get(pipeline.element(), "video-sink", &videoSink, nullptr);
    ASSERT_NE(videoSink, nullptr);
    // The sink is not inside the playbin's bin yet, so catch on it directly.
    auto caught = std::make_unique<Catch>();
    GstPad* pad = gst_element_get_static_pad(videoSink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onSinkData, caught.get(), nullptr);
    gst_object_unref(pad);
    gst_object_unref(videoSink);
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);

    ASSERT_GE(caught->frames.size(), 45u) << "about two seconds at 25 frames per second";
    EXPECT_EQ(caught->frames.front().width, 320);
    EXPECT_EQ(caught->frames.front().height, 240);
    size_t burning = 0;
    for (const Frame& frame : caught->frames) burning += host::testing::allBlack(frame.pixels) ? 0 : 1;
    EXPECT_GT(burning, caught->frames.size() / 2);
}

}  // namespace
}  // namespace brandolis::gst::testing
