// SPDX-License-Identifier: MIT
// Players reach the element as playbin's visualisation.
#include "gst_test_support.h"
#include "test_audio.h"

namespace brandolis::gst::testing {
namespace {

// Plays a two-second stereo WAV through playbin with the fire drawing its video, collects the
// buffers by a pad probe, and checks the frames' size and count and that more than half of them
// are not black.
TEST(Playbin, VisPluginDrawsTheFire) {
    ScratchDirectory scratch;
    const std::string audio = writeSignal(scratch, "song.wav", 44100, 2, 44100 * 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    Pipeline pipeline(playbinWithFire(audio));
    GstPad* pad = playbinVideoPad(pipeline);
    ASSERT_NE(pad, nullptr);
    auto caught = std::make_unique<Catch>();
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onSinkData, caught.get(), nullptr);
    gst_object_unref(pad);
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);

    // Two seconds at 25 per second make 50 frames, so the floor leaves room for five missing.
    ASSERT_GE(caught->frames.size(), 45u) << "about two seconds at 25 frames per second";
    EXPECT_EQ(caught->frames.front().width, 320);
    EXPECT_EQ(caught->frames.front().height, 240);
    size_t burning = 0;
    for (const Frame& frame : caught->frames) burning += host::testing::allBlack(frame.pixels) ? 0 : 1;
    EXPECT_GT(burning, caught->frames.size() / 2);
}

}  // namespace
}  // namespace brandolis::gst::testing
