// SPDX-License-Identifier: MIT
// One frame per 1/fps of stream time, at segment start + k/fps, whatever
// size the audio arrives in; a flushing seek starts the count again.
#include <atomic>

#include "gst_test_support.h"
#include "test_audio.h"

namespace brandolis::gst::testing {
namespace {

// One way of feeding the same audio: chunk is how many audio frames go into each pushed buffer,
// and the other two make the output rate as a fraction, so 30000 and 1001 stand for 29.97 fps.
// Only the output rate may change the frames; the chunk must not.
struct PaceCase {
    int64_t chunk;
    int fpsNumerator;
    int fpsDenominator;
};

// Serves both as the value shown in a failure and as the test's name. GoogleTest takes only
// letters, digits and underscores in a name, so the fraction is written 30000_1001 and not with a
// slash.
void PrintTo(const PaceCase& c, std::ostream* os) {
    *os << c.chunk << "_frames_at_" << c.fpsNumerator << "_" << c.fpsDenominator;
}

// At 25 fps one video frame spans exactly 44100 / 25 = 1764 audio frames, which the expected
// counts and the 1764 case below build on.
constexpr int32_t kRate = 44100;
// Two seconds and a bit, so that the last frame's window runs past the end.
constexpr int64_t kAudioFrames = 2 * kRate + 100;

// Runs the samples through a pipeline of its own and returns the frames by value, since the
// pipeline ends with this function. Each call starts a fresh element, so two results can be
// compared without one run affecting the other.
std::vector<Frame> framesThrough(const std::vector<float>& samples, const PaceCase& c) {
    Pipeline pipeline(appsrcAudio(kRate, 2) + " ! brandolis ! video/x-raw,width=48,height=32,framerate=" +
                      std::to_string(c.fpsNumerator) + "/" + std::to_string(c.fpsDenominator) + " ! fakesink name=out");
    const Catch& caught = pipeline.catchFrames("out");
    pushAudio(pipeline, "src", samples, kRate, 2, c.chunk);
    // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function returning
    // frames cannot do.
    EXPECT_TRUE(pipeline.run()) << joined(pipeline.errors);
    return caught.frames;
}

class Pacing : public ::testing::TestWithParam<PaceCase> {};

TEST_P(Pacing, DurationTimesFpsFramesAtExactTimes) {
    const PaceCase c = GetParam();
    const std::vector<float> samples = changingSignal(kRate, 2, kAudioFrames);
    const std::vector<Frame> frames = framesThrough(samples, c);

    // Frame k exists while its moment lies inside the audio.
    size_t expectedCount = 0;
    // Counts the k whose start, in audio frames rounded down, is below 88300. At 25 fps k = 50
    // starts at 88200 and still counts, k = 51 at 89964 does not, which gives 51 frames. At
    // 30000/1001 k = 60 starts at 88288, which gives 61.
    while (gst_util_uint64_scale(expectedCount, uint64_t{kRate} * c.fpsDenominator, c.fpsNumerator) < kAudioFrames)
        ++expectedCount;
    ASSERT_EQ(frames.size(), expectedCount);
    for (size_t k = 0; k < frames.size(); ++k) {
        // Each time is worked out from k and not by adding up durations, so rounding never builds
        // up. At 30000/1001 the first times are 0, 33366666 and 66733333 ns: frame 0 lasts
        // 33366666 ns and frame 1 lasts 33366667, and each frame ends exactly where the next
        // begins.
        const GstClockTime pts = gst_util_uint64_scale(k, GST_SECOND * c.fpsDenominator, c.fpsNumerator);
        const GstClockTime next = gst_util_uint64_scale(k + 1, GST_SECOND * c.fpsDenominator, c.fpsNumerator);
        ASSERT_EQ(frames[k].pts, pts) << "frame " << k;
        ASSERT_EQ(frames[k].duration, next - pts) << "frame " << k;
    }

    // Cut up or whole, the audio gives the same fire.
    const std::vector<Frame> whole = framesThrough(samples, {kAudioFrames, c.fpsNumerator, c.fpsDenominator});
    EXPECT_EQ(firstDifference(frames, whole), -1);
}

// The sizes fall on different sides of a video frame's 1764 audio frames: several buffers to a
// frame, exactly one, and more than two frames to a buffer. In the last case neither the buffer
// nor the frame length divides the other.
INSTANTIATE_TEST_SUITE_P(Buffers, Pacing,
                         ::testing::Values(PaceCase{256, 25, 1}, PaceCase{1024, 25, 1}, PaceCase{1764, 25, 1},
                                           PaceCase{4096, 25, 1}, PaceCase{1000, 30000, 1001}),
                         [](const auto& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

// The file is exactly two seconds long, without the extra 100 audio frames used elsewhere, so a
// seek to one second leaves exactly 25 frames, from 1.00 s to 1.96 s.
TEST(Seeking, FlushingSeekCountsFromTheNewPosition) {
    ScratchDirectory scratch;
    const std::string audio = writeSignal(scratch, "audio.wav", kRate, 2, 2 * kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    Pipeline pipeline(fileToElement(audio, picture(48, 32, 25)));
    Catch& caught = pipeline.catchFrames("out");
    // Going to PAUSED normally completes later, on the streaming thread, so only an outright
    // failure is ruled out here; the wait below confirms that the sink has its first frame before
    // the seek is made.
    ASSERT_NE(gst_element_set_state(pipeline.element(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    ASSERT_EQ(gst_element_get_state(pipeline.element(), nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    ASSERT_FALSE(caught.frames.empty()) << "prerolled";
    ASSERT_TRUE(gst_element_seek_simple(pipeline.element(), GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        GST_SECOND));
    // A flushing seek makes the sink lose its preroll and wait for a new frame, so this second
    // wait ends once a frame from after the seek has arrived.
    ASSERT_EQ(gst_element_get_state(pipeline.element(), nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    // What arrived before the seek finished prerolling goes; the count starts here.
    size_t firstAfter = 0;
    while (firstAfter < caught.frames.size() && caught.frames[firstAfter].pts < GST_SECOND) ++firstAfter;
    // firstAfter is an index and not an iterator, because the list goes on growing during this run
    // and may move in memory.
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);
    std::vector<Frame> after(caught.frames.begin() + static_cast<long>(firstAfter), caught.frames.end());
    ASSERT_EQ(after.size(), 25u);
    for (size_t k = 0; k < after.size(); ++k)
        EXPECT_EQ(after[k].pts, GST_SECOND + k * GST_SECOND / 25) << "frame " << k << " after the seek";
}

// The caps are changed from the sink's side in mid-stream, so the element has to renegotiate its
// output size while its audio position and frame count carry on.
TEST(CapsChange, NewSizeMidStreamKeepsTheCount) {
    const std::vector<float> samples = changingSignal(kRate, 2, kAudioFrames);
    Pipeline pipeline(appsrcAudio(kRate, 2) + " ! brandolis ! capsfilter name=size caps=" + picture(48, 32, 25) +
                      " ! fakesink name=out");
    GstElement* filter = pipeline.byName("size");
    SinkBehaviour behaviour;
    // Acts once, on frame 20. The filter takes its own reference to the caps, so ours is dropped
    // at once; the reference to the filter itself is held until the run is over, because this
    // callback uses it.
    behaviour.afterFrame = [filter](size_t frame) {
        if (frame != 20) return;
        GstCaps* caps = gst_caps_from_string(picture(64, 40, 25).c_str());
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
    };
    const Catch& caught = pipeline.catchFrames("out", behaviour);
    pushAudio(pipeline, "src", samples, kRate, 2, 1024);
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);
    gst_object_unref(filter);
    ASSERT_EQ(caught.frames.size(), 51u);
    size_t small = 0;
    while (small < caught.frames.size() && caught.frames[small].width == 48) ++small;
    // Frames 0 to 20 are out before the caps change, so at least 21 are small. Up to two more may
    // pass before the new size takes effect.
    EXPECT_GE(small, 21u);
    EXPECT_LE(small, 23u) << "the new size comes with the next frames";
    for (size_t k = 0; k < caught.frames.size(); ++k) {
        // Checked across the change of size: a count started again at the new caps would put the
        // first large frame back at zero.
        EXPECT_EQ(caught.frames[k].pts, k * GST_SECOND / 25);
        if (k >= small) {
            EXPECT_EQ(caught.frames[k].width, 64);
            EXPECT_EQ(caught.frames[k].height, 40);
        }
    }
    // A new size is a new fire: the module starts it black and lets it rise.
    const Frame& first = caught.frames[small];
    // Looks at the top 30 of the 40 rows, 64 pixels each; the bottom ten are left out, as a fire
    // rises from there.
    EXPECT_TRUE(host::testing::allBlack(std::vector<uint32_t>(first.pixels.begin(), first.pixels.begin() + 64 * 30)));
    EXPECT_FALSE(host::testing::allBlack(caught.frames.back().pixels));
}

}  // namespace
}  // namespace brandolis::gst::testing

namespace brandolis::gst::testing {
namespace {

// Replaces buffers first to last of a source's output with GAP events of
// the same span.
struct GapMaker {
    // Both ends are inclusive and count from zero, so 10 and 29 replace twenty buffers.
    size_t first;
    size_t last;
    size_t seen = 0;
};

// Runs on the source's streaming thread for each buffer leaving the pad. data is the GapMaker,
// which must live as long as buffers flow.
GstPadProbeReturn buffersToGaps(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    GapMaker& gaps = *static_cast<GapMaker*>(data);
    const size_t index = gaps.seen++;
    if (index < gaps.first || index > gaps.last) return GST_PAD_PROBE_OK;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstPad* peer = gst_pad_get_peer(pad);
    // Sent straight into the peer pad on this same thread, the gap arrives in the buffer's place,
    // ahead of the next one. The span comes from the buffer's own stamps, which must therefore be
    // set. The call takes over the event; the peer is our reference to drop.
    gst_pad_send_event(peer, gst_event_new_gap(GST_BUFFER_PTS(buffer), GST_BUFFER_DURATION(buffer)));
    gst_object_unref(peer);
    // DROP makes GStreamer discard the buffer, so the element sees the gap alone and not the same
    // span twice.
    return GST_PAD_PROBE_DROP;
}

TEST(Gaps, AGapIsSilenceAndTheFramesGoOn) {
    std::vector<float> samples = changingSignal(kRate, 2, kAudioFrames);
    // Buffers 10 to 29 of 1024 frames: silent in the one run, gaps in the other.
    std::fill(samples.begin() + 10 * 1024 * 2, samples.begin() + 30 * 1024 * 2, 0.0f);
    // The 1024 has to match the zeroed range above and the push below. Samples are interleaved in
    // pairs, so buffer 10 begins at sample 10 * 1024 * 2 = 20480, and the silence runs from about
    // 0.23 s to 0.70 s.
    const PaceCase silent{1024, 25, 1};
    const std::vector<Frame> expected = framesThrough(samples, silent);

    Pipeline pipeline(appsrcAudio(kRate, 2) +
                      " ! brandolis ! video/x-raw,width=48,height=32,framerate=25/1 ! fakesink name=out");
    GapMaker gaps{10, 29};
    GstElement* source = pipeline.byName("src");
    GstPad* pad = gst_element_get_static_pad(source, "src");
    // The probe is in place before any audio is pushed, so its count starts with the very first
    // buffer.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, buffersToGaps, &gaps, nullptr);
    gst_object_unref(pad);
    gst_object_unref(source);
    const Catch& caught = pipeline.catchFrames("out");
    pushAudio(pipeline, "src", samples, kRate, 2, 1024);
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);
    ASSERT_EQ(caught.frames.size(), expected.size());
    EXPECT_EQ(firstDifference(caught.frames, expected), -1);
    for (size_t k = 0; k < caught.frames.size(); ++k) EXPECT_EQ(caught.frames[k].pts, k * GST_SECOND / 25);
}

}  // namespace
}  // namespace brandolis::gst::testing

namespace brandolis::gst::testing {
namespace {

TEST(Latency, AFrameWaitsForHalfAWindowOfAudio) {
    Pipeline pipeline(
        "audiotestsrc is-live=true samplesperbuffer=441 ! audio/x-raw,format=F32LE,rate=44100,channels=1 ! "
        "brandolis name=fire ! fakesink");
    ASSERT_NE(gst_element_set_state(pipeline.element(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_NE(gst_element_get_state(pipeline.element(), nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_FAILURE);
    GstElement* fire = pipeline.byName("fire");
    GstPad* sink = gst_element_get_static_pad(fire, "sink");
    GstPad* src = gst_element_get_static_pad(fire, "src");
    GstQuery* upstream = gst_query_new_latency();
    GstQuery* ours = gst_query_new_latency();
    // Asks what lies upstream of the element, while the next query asks the element's own output;
    // the difference between the two minimums is what the element adds.
    ASSERT_TRUE(gst_pad_peer_query(sink, upstream));
    ASSERT_TRUE(gst_pad_query(src, ours));
    gboolean upstreamLive = FALSE, live = FALSE;
    GstClockTime upstreamMin = 0, min = 0, upstreamMax = 0, max = 0;
    gst_query_parse_latency(upstream, &upstreamLive, &upstreamMin, &upstreamMax);
    gst_query_parse_latency(ours, &live, &min, &max);
    EXPECT_TRUE(live);
    // 256 audio frames at 44100 Hz are 5804988.66 ns, rounded up to 5804989 so that the reported
    // latency never falls short of the real wait.
    EXPECT_EQ(min, upstreamMin + gst_util_uint64_scale_ceil(256, GST_SECOND, 44100));
    gst_query_unref(upstream);
    gst_query_unref(ours);
    gst_object_unref(sink);
    gst_object_unref(src);
    gst_object_unref(fire);
}

// The latency query comes on any thread while the streaming thread takes
// new audio caps: each answer is that of one rate or the other.
TEST(Latency, AnsweredWhileTheAudioRateChanges) {
    Pipeline pipeline(appsrcAudio(44100, 2) + " ! brandolis name=fire ! " + picture(32, 24, 25) + " ! fakesink");
    GstElement* source = pipeline.byName("src");
    const std::vector<float> samples = changingSignal(48000, 2, 2048);
    for (int part = 0; part < 40; ++part) {
        const int32_t rate = part % 2 == 0 ? 44100 : 48000;
        GstCaps* caps = gst_caps_from_string(
            ("audio/x-raw,format=F32LE,layout=interleaved,channels=2,rate=" + std::to_string(rate)).c_str());
        // appsrc queues the caps in order with the buffers, so each pair of buffers travels under
        // its own rate and the stream changes rate 39 times.
        gst_app_src_set_caps(GST_APP_SRC(source), caps);
        gst_caps_unref(caps);
        for (int b = 0; b < 2; ++b) {
            // Half of the 2048 stereo frames, so 1024 frames or 8192 bytes. Pushing hands the
            // buffer over, so it is not unreferenced here.
            GstBuffer* buffer = gst_buffer_new_allocate(nullptr, samples.size() * sizeof(float) / 2, nullptr);
            gst_buffer_fill(buffer, 0, samples.data(), samples.size() * sizeof(float) / 2);
            gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
        }
    }
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    gst_object_unref(source);

    GstElement* fire = pipeline.byName("fire");
    GstPad* src = gst_element_get_static_pad(fire, "src");
    // Zero is the answer before any rate is known; the others are 5804989 ns at 44100 Hz and
    // 5333334 ns at 48000 Hz.
    const std::set<GstClockTime> possible = {0, gst_util_uint64_scale_ceil(256, GST_SECOND, 44100),
                                             gst_util_uint64_scale_ceil(256, GST_SECOND, 48000)};
    std::atomic<bool> ended{false};
    // Touched only by the asking thread until join, and read here only after it, so it needs no
    // lock; the flag is the one thing both threads use at once.
    std::set<GstClockTime> answers;
    std::thread asking([&] {
        while (!ended.load()) {
            GstQuery* query = gst_query_new_latency();
            if (gst_pad_query(src, query)) {
                GstClockTime min = 0;
                gst_query_parse_latency(query, nullptr, &min, nullptr);
                answers.insert(min);
            }
            gst_query_unref(query);
        }
    });
    // The result is kept and asserted only after the join: an ASSERT returning early would destroy
    // a thread still joinable, which ends the whole program.
    const bool ran = pipeline.run();
    ended = true;
    asking.join();
    gst_object_unref(src);
    gst_object_unref(fire);
    ASSERT_TRUE(ran) << joined(pipeline.errors);
    for (GstClockTime min : answers) EXPECT_EQ(possible.count(min), 1u) << min;
}

}  // namespace
}  // namespace brandolis::gst::testing

namespace brandolis::gst::testing {
namespace {

// The mean of a frame's colour channels: a tall fire is bright, a dying one dark.
double brightness(const Frame& frame) {
    double sum = 0;
    // Takes the three low bytes of each pixel and ignores the top one, so the mean lies between 0
    // and 255. A frame filled with 0xFF8000 gives (255 + 128 + 0) / 3, about 127.7. The frame must
    // have pixels.
    for (uint32_t p : frame.pixels) sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return sum / (3.0 * static_cast<double>(frame.pixels.size()));
}

// Averages over frames from the first time up to but not including the second. An empty span
// records a failure and yields 0, so the caller goes on without dividing by zero.
double meanBrightness(const std::vector<Frame>& frames, GstClockTime from, GstClockTime to) {
    double sum = 0;
    int count = 0;
    for (const Frame& frame : frames)
        if (frame.pts >= from && frame.pts < to) {
            sum += brightness(frame);
            ++count;
        }
    EXPECT_GT(count, 0) << "no frame between " << from << " and " << to;
    return count > 0 ? sum / count : 0;
}

// Buffers of 1024 frames stamped from start on, the first marked as a
// discontinuity when discont is set.
void pushFrom(GstElement* source, const std::vector<float>& samples, GstClockTime start, bool discont) {
    const int64_t frames = static_cast<int64_t>(samples.size()) / 2;
    for (int64_t first = 0; first < frames; first += 1024) {
        // The last buffer may be shorter: one second is 43 buffers of 1024 frames and one of 68.
        const int64_t count = std::min<int64_t>(1024, frames - first);
        const size_t bytes = static_cast<size_t>(count * 2) * sizeof(float);
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        gst_buffer_fill(buffer, 0, samples.data() + first * 2, bytes);
        GST_BUFFER_PTS(buffer) = start + gst_util_uint64_scale_int(static_cast<guint64>(first), GST_SECOND, kRate);
        // The duration is the next buffer's start less this one's, both rounded from the whole
        // count, so buffers meet without a hole or an overlap. The first lasts 23219954 ns, the
        // second 23219955. The only jump in time is then the one the test makes.
        GST_BUFFER_DURATION(buffer) =
            start + gst_util_uint64_scale_int(static_cast<guint64>(first + count), GST_SECOND, kRate) -
            GST_BUFFER_PTS(buffer);
        if (discont && first == 0) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
    }
}

struct JumpCase {
    const char* name;
    GstClockTime jump;  // how much later than the count the audio goes on
    bool framesInHole;  // a short hole is drawn as silence; a long one left out
};

void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

class Discont : public ::testing::TestWithParam<JumpCase> {};

// A second of silence, then, after the jump, a loud second and two silent
// ones: the bright frames are those at the loud second's own time.
TEST_P(Discont, FramesFollowTheAudiosTimestamps) {
    const JumpCase c = GetParam();
    // Three seconds of stereo, zeroed; the loop fills only the first with the tone and leaves the
    // other two silent for the fire to die down.
    std::vector<float> loud(static_cast<size_t>(3 * kRate * 2), 0.0f);
    for (int64_t n = 0; n < kRate; ++n)
        loud[2 * n] = loud[2 * n + 1] = static_cast<float>(0.9 * std::sin(2.0 * 3.14159265358979 * 440.0 * n / kRate));
    const std::vector<float> silence(static_cast<size_t>(kRate * 2), 0.0f);

    Pipeline pipeline(appsrcAudio(kRate, 2) + " ! brandolis ! " + picture(48, 32, 25) + " ! fakesink name=out");
    const Catch& caught = pipeline.catchFrames("out");
    GstElement* source = pipeline.byName("src");
    pushFrom(source, silence, 0, false);
    const GstClockTime resumed = GST_SECOND + c.jump;
    pushFrom(source, loud, resumed, true);
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    gst_object_unref(source);
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);

    const std::vector<Frame>& frames = caught.frames;
    for (size_t k = 1; k < frames.size(); ++k) {
        ASSERT_GT(frames[k].pts, frames[k - 1].pts) << "frame " << k;
        // The jumps are whole multiples of 40 ms, so the grid counted from zero and the one
        // counted from the resumed audio coincide.
        ASSERT_EQ(frames[k].pts % (GST_SECOND / 25), 0u) << "frame " << k << " on the grid of 1/25 s";
    }
    // Both ends are left out: a frame at exactly one second does not count as in the hole, and the
    // one at the resumed time belongs to the audio.
    const auto inHole = std::count_if(frames.begin(), frames.end(), [&](const Frame& frame) {
        return frame.pts > GST_SECOND && frame.pts < resumed;
    });
    const GstClockTime end = resumed + 3 * GST_SECOND;
    if (c.framesInHole) {
        // 480 ms is 12 steps of 40 ms, and strictly inside lie 11 frames, 1.04 s to 1.44 s. The
        // whole stream then runs to 4.48 s without a break, 112 frames.
        EXPECT_EQ(inHole, static_cast<long>(c.jump / (GST_SECOND / 25)) - 1);
        EXPECT_EQ(frames.size(), end / (GST_SECOND / 25));
    } else {
        EXPECT_EQ(inHole, 0);
        // 25 frames for the second before the jump and 75 for the three after it. This total also
        // catches a stray frame at exactly one second, which the count above leaves out.
        EXPECT_EQ(frames.size(), 25u + 75u);
    }
    // The first 400 ms of the quiet and loud seconds are skipped to give the fire time to settle;
    // the dying span begins 1.4 s after the tone stops.
    const double quiet = meanBrightness(frames, 400 * GST_MSECOND, GST_SECOND);
    const double burning = meanBrightness(frames, resumed + 400 * GST_MSECOND, resumed + GST_SECOND);
    const double dying = meanBrightness(frames, end - 600 * GST_MSECOND, end);
    // The added 1 keeps the test meaningful when the quiet frames are fully black: at 0 the loud
    // ones must still exceed 1, and at 10 they must exceed 41.
    EXPECT_GT(burning, 4 * quiet + 1) << "quiet " << quiet << ", loud " << burning;
    EXPECT_GT(burning, 4 * dying + 1) << "dying " << dying << ", loud " << burning;
}

// 480 ms and not 500, which would be 12.5 frames and put the resumed audio off the 40 ms grid.
INSTANTIATE_TEST_SUITE_P(Jumps, Discont,
                         ::testing::Values(JumpCase{"half_a_second_of_silence", 480 * GST_MSECOND, true},
                                           JumpCase{"two_seconds_left_out", 2 * GST_SECOND, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brandolis::gst::testing
