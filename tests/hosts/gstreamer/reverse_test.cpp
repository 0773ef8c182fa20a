// SPDX-License-Identifier: MIT
// Reverse playback through playbin: the frames fall inside the segment, in
// decreasing time, and the fire moves.
#include "gst_test_support.h"
#include "test_audio.h"

namespace brandolis::gst::testing {
namespace {

// Marks where the frames of the stream after a flush begin.
GstPadProbeReturn markFlush(GstPad*, GstPadProbeInfo* info, gpointer data) {
    // The flush probe sees FLUSH_START too. Clearing at FLUSH_STOP drops the preroll frames of
    // forward playback, which would break the checks on range and order.
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) {
        auto* caught = static_cast<Catch*>(data);
        caught->frames.clear();
    }
    return GST_PAD_PROBE_OK;
}

// The parameter is the playback rate handed to the seek; a negative one plays backwards.
class Reverse : public ::testing::TestWithParam<double> {};

TEST_P(Reverse, FramesInsideTheSegmentCountingDown) {
    const double rate = GetParam();
    ScratchDirectory scratch;
    const std::string audio =
        writeSignal(scratch, "song.flac", 44100, 2, 44100 * 60, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    Pipeline pipeline(playbinWithFire(audio));
    GstPad* pad = playbinVideoPad(pipeline);
    ASSERT_NE(pad, nullptr);
    auto caught = std::make_unique<Catch>();
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onSinkData, caught.get(), nullptr);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_FLUSH, markFlush, caught.get(), nullptr);

    ASSERT_NE(gst_element_set_state(pipeline.element(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(pipeline.settle()) << joined(pipeline.errors);
    // playbin reaches PAUSED once the audio has prerolled, the picture's
    // sink on a gap alone, before the element's caps have come down the
    // picture's branch. Those caps make playsink rebuild its video
    // conversion, and a flushing seek passing meanwhile loses its flush-stop
    // there: the picture's branch stays flushing and playbin never ends
    // (GStreamer 1.22). So the seek waits for the caps to reach the sink.
    const bool pictured = pipeline.waitUntil(
        [pad] {
            GstCaps* caps = gst_pad_get_current_caps(pad);
            if (caps != nullptr) gst_caps_unref(caps);
            return caps != nullptr;
        },
        "the picture's caps at its sink");
    gst_object_unref(pad);
    ASSERT_TRUE(pictured);
    ASSERT_TRUE(gst_element_seek(pipeline.element(), rate, GST_FORMAT_TIME,
                                 static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 GST_SEEK_TYPE_SET, 10 * GST_SECOND, GST_SEEK_TYPE_SET, 20 * GST_SECOND));
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);

    const std::vector<Frame>& frames = caught->frames;
    ASSERT_GE(frames.size(), 240u) << "ten seconds at 25 frames per second";
    size_t changes = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        EXPECT_GE(frames[k].pts, 10 * GST_SECOND) << "frame " << k;
        EXPECT_LT(frames[k].pts, 20 * GST_SECOND) << "frame " << k;
        if (k == 0) continue;
        EXPECT_LT(frames[k].pts, frames[k - 1].pts) << "frame " << k;
        changes += frames[k].pixels != frames[k - 1].pixels ? 1 : 0;
    }
    EXPECT_GT(changes, frames.size() * 9 / 10) << "the fire moves";
    EXPECT_FALSE(host::testing::allBlack(frames.back().pixels));
}

INSTANTIATE_TEST_SUITE_P(Rates, Reverse, ::testing::Values(-1.0, -2.0),
                         [](const auto& info) { return std::string(info.param == -1.0 ? "minus_1" : "minus_2"); });

}  // namespace
}  // namespace brandolis::gst::testing
