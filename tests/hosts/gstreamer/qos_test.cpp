// SPDX-License-Identifier: MIT
// Under overload the element leaves out the frames downstream says would be
// late, keeps drawing the fire every frame and keeps the frames on their
// times, so that the audio it shares a pipeline with never waits for it.
#include <atomic>

#include "gst_test_support.h"
#include "test_audio.h"

namespace brandolis::gst::testing {
namespace {

constexpr int32_t kRate = 44100;
constexpr int kFps = 25;
constexpr GstClockTime kFrame = GST_SECOND / kFps;

// What the element's QoS messages said: one per frame left out.
struct QosMessages {
    std::atomic<int> count{0};
    std::atomic<uint64_t> lastPushed{0};
    std::atomic<uint64_t> lastDropped{0};
};

GstBusSyncReply noteQos(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_QOS ||
        std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) != "fire")
        return GST_BUS_PASS;
    auto& qos = *static_cast<QosMessages*>(data);
    GstFormat format = GST_FORMAT_UNDEFINED;
    guint64 processed = 0;
    guint64 dropped = 0;
    gst_message_parse_qos_stats(message, &format, &processed, &dropped);
    EXPECT_EQ(format, GST_FORMAT_BUFFERS);
    qos.lastPushed = processed;
    qos.lastDropped = dropped;
    ++qos.count;
    return GST_BUS_PASS;
}

void watchQos(const Pipeline& pipeline, QosMessages& qos) {
    GstBus* bus = gst_element_get_bus(pipeline.element());
    gst_bus_set_sync_handler(bus, noteQos, &qos, nullptr);
    gst_object_unref(bus);
}

GstPadProbeReturn countQosEvents(GstPad*, GstPadProbeInfo* info, gpointer data) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_QOS) ++*static_cast<std::atomic<int>*>(data);
    return GST_PAD_PROBE_OK;
}

// A QoS event as a sink sends it: the frame at running time timestamp was
// diff late (early when negative).
struct Report {
    GstClockTime after;  // sent once the frame of this time has been caught
    GstClockTimeDiff diff;
};

struct Outcome {
    std::vector<Frame> frames;
    int qosUpstream = 0;
    int qosMessages = 0;
    uint64_t lastPushed = 0;
    uint64_t lastDropped = 0;
};

// One second of audio through the element at 64x48, the sink reporting
// lateness as reports say.
Outcome runWithReports(const std::vector<float>& samples, const std::vector<Report>& reports) {
    Pipeline pipeline(appsrcAudio(kRate, 1) + " ! brandolis name=fire ! " + picture(64, 48, kFps) +
                      " ! fakesink name=out");
    QosMessages qos;
    watchQos(pipeline, qos);
    std::atomic<int> upstream{0};
    GstElement* source = pipeline.byName("src");
    GstPad* sourcePad = gst_element_get_static_pad(source, "src");
    gst_pad_add_probe(sourcePad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, countQosEvents, &upstream, nullptr);
    gst_object_unref(sourcePad);
    gst_object_unref(source);
    GstElement* sink = pipeline.byName("out");
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_object_unref(sink);
    const Catch* caught = nullptr;
    SinkBehaviour behaviour;
    behaviour.afterFrame = [&](size_t index) {
        const GstClockTime pts = caught->frames[index].pts;
        for (const Report& report : reports)
            if (report.after == pts)
                gst_pad_push_event(sinkPad, gst_event_new_qos(GST_QOS_TYPE_UNDERFLOW, 1.0, report.diff, pts));
    };
    caught = &pipeline.catchFrames("out", behaviour);
    pushAudio(pipeline, "src", samples, kRate, 1, 1024);
    EXPECT_TRUE(pipeline.run()) << joined(pipeline.errors);
    gst_object_unref(sinkPad);
    return {caught->frames, upstream.load(), qos.count.load(), qos.lastPushed.load(), qos.lastDropped.load()};
}

// The frames of times times in all, each as it came in the run undisturbed.
std::vector<Frame> onlyAt(const std::vector<Frame>& all, const std::vector<GstClockTime>& times) {
    std::vector<Frame> some;
    for (const Frame& frame : all)
        if (std::find(times.begin(), times.end(), frame.pts) != times.end()) some.push_back(frame);
    return some;
}

struct QosCase {
    const char* name;
    std::vector<Report> reports;
    std::vector<int> dropped;  // the frames left out, by number
};

void PrintTo(const QosCase& c, std::ostream* os) { *os << c.name; }

const QosCase kCases[] = {
    // 100 ms late at frame 5 (200 ms): the next frame that can be shown is
    // twice that and a frame later, 440 ms, so frames 6 to 10 are left out.
    {"late_then_caught_up", {{5 * kFrame, 100 * GST_MSECOND}}, {6, 7, 8, 9, 10}},
    // Late again while still behind: the new report replaces the old one.
    {"late_twice", {{5 * kFrame, 30 * GST_MSECOND}, {7 * kFrame, 60 * GST_MSECOND}}, {6, 8, 9, 10}},
    // An early frame leaves everything to come in.
    {"early", {{5 * kFrame, -20 * static_cast<GstClockTimeDiff>(GST_MSECOND)}}, {}},
};

class Qos : public ::testing::TestWithParam<QosCase> {};

TEST_P(Qos, LateFramesAreLeftOutAndTheFireGoesOn) {
    const QosCase& c = GetParam();
    const std::vector<float> samples = changingSignal(kRate, 1, kRate);
    const Outcome steady = runWithReports(samples, {});
    ASSERT_EQ(steady.frames.size(), 25u);
    const Outcome run = runWithReports(samples, c.reports);

    std::vector<GstClockTime> shown;
    for (int k = 0; k < 25; ++k)
        if (std::find(c.dropped.begin(), c.dropped.end(), k) == c.dropped.end()) shown.push_back(k * kFrame);
    std::vector<GstClockTime> times;
    for (const Frame& frame : run.frames) times.push_back(frame.pts);
    EXPECT_EQ(times, shown) << "the frames on their own times, the late ones left out";
    // The fire grew through the frames left out: those after are the
    // undisturbed run's.
    EXPECT_EQ(firstDifference(run.frames, onlyAt(steady.frames, shown)), -1);
    // Answered as a visualiser does: the events go on upstream, and each
    // frame left out is a QoS message with the counts so far.
    EXPECT_EQ(run.qosUpstream, static_cast<int>(c.reports.size()));
    EXPECT_EQ(run.qosMessages, static_cast<int>(c.dropped.size()));
    if (!c.dropped.empty()) {
        EXPECT_EQ(run.lastDropped, c.dropped.size());
        const auto before = std::count_if(shown.begin(), shown.end(),
                                          [&](GstClockTime time) { return time < c.dropped.back() * kFrame; });
        EXPECT_EQ(run.lastPushed, static_cast<uint64_t>(before));
    }
}

INSTANTIATE_TEST_SUITE_P(Reports, Qos, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lateness measured before a flushing seek says nothing of the frames after
// it, whose running times start again.
TEST(QosSeek, AFlushForgetsTheLateness) {
    ScratchDirectory scratch;
    const std::string audio = writeSignal(scratch, "audio.wav", kRate, 2, 2 * kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    Pipeline pipeline(fileToElement(audio, picture(48, 32, kFps)));
    QosMessages qos;
    watchQos(pipeline, qos);
    Catch& caught = pipeline.catchFrames("out");
    ASSERT_NE(gst_element_set_state(pipeline.element(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    ASSERT_EQ(gst_element_get_state(pipeline.element(), nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    // Ten seconds late: without the flush, every frame to come.
    GstElement* sink = pipeline.byName("out");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    ASSERT_TRUE(gst_pad_push_event(pad, gst_event_new_qos(GST_QOS_TYPE_UNDERFLOW, 1.0, 10 * GST_SECOND, 0)));
    gst_object_unref(pad);
    gst_object_unref(sink);
    ASSERT_TRUE(gst_element_seek_simple(pipeline.element(), GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        GST_SECOND));
    ASSERT_EQ(gst_element_get_state(pipeline.element(), nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    size_t firstAfter = 0;
    while (firstAfter < caught.frames.size() && caught.frames[firstAfter].pts < GST_SECOND) ++firstAfter;
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);
    EXPECT_EQ(caught.frames.size() - firstAfter, 25u);
    EXPECT_EQ(qos.count.load(), 0);
}

// A sink that takes longer than a frame over each one, on the pipeline's
// clock: the element leaves frames out rather than hold up the audio, and
// every frame it pushes keeps its time.
TEST(QosOverload, ASlowSinkGetsFewerFramesOnTime) {
    constexpr int kSeconds = 2;
    Pipeline pipeline("audiotestsrc num-buffers=" + std::to_string(kSeconds * kRate / 1024) +
                      " samplesperbuffer=1024 ! audio/x-raw,rate=" + std::to_string(kRate) +
                      " ! brandolis name=fire ! " + picture(64, 48, kFps) + " ! fakesink name=out sync=true qos=true");
    QosMessages qos;
    watchQos(pipeline, qos);
    SinkBehaviour behaviour;
    // Two and a half frames' time for each frame shown.
    behaviour.afterFrame = [](size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    const Catch& caught = pipeline.catchFrames("out", behaviour);
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);
    const size_t all = framesFor(kSeconds * kRate / 1024 * 1024, kRate, kFps);
    EXPECT_GT(qos.count.load(), 0);
    EXPECT_LT(caught.frames.size(), all);
    EXPECT_EQ(caught.frames.size() + qos.lastDropped.load(), all);
    for (const Frame& frame : caught.frames) EXPECT_EQ(frame.pts % kFrame, 0u) << frame.pts;
}

}  // namespace
}  // namespace brandolis::gst::testing
