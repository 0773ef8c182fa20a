// SPDX-License-Identifier: MIT
// The element at work: audio buffers and events in, frames out, each frame
// drawn as soon as the audio around its moment has arrived.
#include <gst/audio/audio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <memory>

#include "hosts/common/area_scale.h"
#include "hosts/common/audio_analysis.h"
#include "hosts/common/frame_clock.h"
#include "hosts/gstreamer/audio_window.h"
#include "hosts/gstreamer/channel_fold.h"
#include "hosts/gstreamer/element.h"
#include "hosts/gstreamer/element_fire.h"
#include "hosts/gstreamer/reverse_window.h"
#include "hosts/gstreamer/video_output.h"

#define GST_CAT_DEFAULT gst_brandolis_debug

namespace brandolis::gst {

struct Stream {
    std::unique_ptr<ElementFire> fire;
    AudioWindow audio;      // forward playback
    ReverseWindow reverse;  // a segment with a negative rate
    ChannelFold fold;
    host::FrameClock clock;
    VideoOutput video;
    host::AreaSize area{0, 0};  // the module's, for the frame drawn last
    bool audioKnown = false;
    GstAudioInfo audioInfo{};
    GstSegment segment{};
    bool timingStarted = false;  // the first audio since the last reset has come
    uint64_t audioOrigin = 0;    // the stream time of the first audio frame since then
    int64_t reverseNext = -1;    // the next frame of reverse playback, counting down; -1 for none
    bool discont = true;
    uint64_t framesOut = 0;
    // Frames pushed and frames left out as too late since the element started
    // or the last flush, as its QoS messages tell them.
    uint64_t framesPushed = 0;
    uint64_t framesDropped = 0;
};

namespace {

// A hole in the audio up to this long is drawn as silence; after a longer one
// the count starts again at the audio's new time.
constexpr uint64_t kLongestSilentHole = GST_SECOND;

Stream& streamOf(GstObject* parent) { return *GST_BRANDOLIS(parent)->stream; }

enum class ModuleFileProblem { None, Missing, Unreadable };

// What keeps the module file at path from being read, if anything: whatever
// else went wrong lies in its contents.
ModuleFileProblem moduleFileProblem(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ModuleFileProblem::Missing : ModuleFileProblem::Unreadable;
    if (!S_ISREG(status.st_mode) || access(path.c_str(), R_OK) != 0) return ModuleFileProblem::Unreadable;
    return ModuleFileProblem::None;
}

bool reversed(const Stream& stream) { return stream.segment.rate < 0.0; }

int32_t rateOf(const Stream& stream) { return GST_AUDIO_INFO_RATE(&stream.audioInfo); }

// Downstream's lateness was measured on frames of another segment.
void forgetQos(GstBrandolis* self) {
    GST_OBJECT_LOCK(self);
    self->qosTimestamp = GST_CLOCK_TIME_NONE;
    self->qosDiff = 0;
    GST_OBJECT_UNLOCK(self);
}

// Whether the frame at pts (its duration long) would reach downstream too
// late to be shown, by the last QoS event. As GStreamer's visualisers judge
// it: after a late frame the next one that can be shown lies twice the
// lateness and a frame further on; after an early one, any frame may be.
bool tooLate(GstBrandolis* self, const Stream& stream, uint64_t pts, uint64_t duration) {
    GST_OBJECT_LOCK(self);
    const GstClockTime timestamp = self->qosTimestamp;
    const GstClockTimeDiff diff = self->qosDiff;
    GST_OBJECT_UNLOCK(self);
    if (!GST_CLOCK_TIME_IS_VALID(timestamp)) return false;
    const GstClockTime running = gst_segment_to_running_time(&stream.segment, GST_FORMAT_TIME, pts);
    if (!GST_CLOCK_TIME_IS_VALID(running)) return false;
    const GstClockTimeDiff earliest = diff >= 0 ? GST_CLOCK_DIFF(0, timestamp) + 2 * diff + GST_CLOCK_DIFF(0, duration)
                                                : GST_CLOCK_DIFF(0, timestamp) + diff;
    return GST_CLOCK_DIFF(0, running + duration) <= earliest;
}

// Tells the application of a frame left out, as elements that drop late
// frames do.
void postDropped(GstBrandolis* self, const Stream& stream, uint64_t pts, uint64_t duration) {
    const GstClockTime running = gst_segment_to_running_time(&stream.segment, GST_FORMAT_TIME, pts);
    const GstClockTime streamTime = gst_segment_to_stream_time(&stream.segment, GST_FORMAT_TIME, pts);
    GST_OBJECT_LOCK(self);
    const GstClockTimeDiff jitter = self->qosDiff;
    GST_OBJECT_UNLOCK(self);
    GstMessage* message = gst_message_new_qos(GST_OBJECT(self), FALSE, running, streamTime, pts, duration);
    gst_message_set_qos_values(message, jitter, 1.0, 1000000);
    gst_message_set_qos_stats(message, GST_FORMAT_BUFFERS, stream.framesPushed, stream.framesDropped);
    gst_element_post_message(GST_ELEMENT(self), message);
}

// From the next audio on, frames count from 0 again, at that audio's time.
void resetTiming(Stream& stream) {
    const int32_t channels = stream.audioKnown ? stream.fold.outputChannels() : 1;
    stream.audio.reset(channels);
    stream.reverse.reset(channels);
    stream.clock.restart(0, 0);
    stream.reverseNext = -1;
    stream.timingStarted = false;
    stream.discont = true;
}

// Frame 0 of the count lies at the time of the first audio, which is the
// segment's start for a file; a live source may start later.
void startTiming(GstBrandolis* self, Stream& stream, GstClockTime first) {
    if (stream.timingStarted) return;
    stream.audioOrigin = GST_CLOCK_TIME_IS_VALID(first) ? first : stream.segment.start;
    stream.clock.restart(0, stream.audioOrigin);
    stream.timingStarted = true;
    GST_DEBUG_OBJECT(self, "frames count from %" GST_TIME_FORMAT, GST_TIME_ARGS(stream.audioOrigin));
}

bool negotiate(GstBrandolis* self, Stream& stream) {
    const std::string why = negotiateVideo(self->srcpad, stream.video);
    if (!why.empty()) {
        if (!GST_PAD_IS_FLUSHING(self->srcpad))
            GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("%s", why.c_str()), (nullptr));
        return false;
    }
    GST_INFO_OBJECT(self, "drawing %dx%d at %d/%d", GST_VIDEO_INFO_WIDTH(&stream.video.info),
                    GST_VIDEO_INFO_HEIGHT(&stream.video.info), GST_VIDEO_INFO_FPS_N(&stream.video.info),
                    GST_VIDEO_INFO_FPS_D(&stream.video.info));
    stream.clock.changeFps(GST_VIDEO_INFO_FPS_N(&stream.video.info), GST_VIDEO_INFO_FPS_D(&stream.video.info));
    return true;
}

void applySettings(GstBrandolis* self, Stream& stream, const std::string& path) {
    ElementFire::SettingsOutcome outcome;
    try {
        outcome = stream.fire->applySettings(path);
    } catch (const std::exception& error) {
        outcome.why = error.what();
    }
    if (!outcome.why.empty()) {
        GST_ELEMENT_WARNING(
            self, RESOURCE, OPEN_READ,
            ("settings %s cannot be used (%s); the fire keeps its colours", path.c_str(), outcome.why.c_str()),
            (nullptr));
        return;
    }
    GST_INFO_OBJECT(self, "settings loaded from %s", path.empty() ? "the defaults" : path.c_str());
    if (outcome.corrections.empty()) return;
    std::string corrected;
    for (const std::string& correction : outcome.corrections) corrected += (corrected.empty() ? "" : "; ") + correction;
    GST_ELEMENT_WARNING(self, RESOURCE, SETTINGS,
                        ("settings %s: the module corrected %s; the file is left as it is, so correct it there",
                         path.c_str(), corrected.c_str()),
                        (nullptr));
}

// A newly named settings file, or a change to the one in use, applies from
// the next frame on.
void applyChangedSettings(GstBrandolis* self, Stream& stream) {
    GST_OBJECT_LOCK(self);
    const bool named = self->settingsChanged;
    const std::string path = self->settings != nullptr ? self->settings : "";
    self->settingsChanged = FALSE;
    GST_OBJECT_UNLOCK(self);
    if (named || (!path.empty() && stream.fire->settingsFileChanged())) applySettings(self, stream, path);
}

// The picture's size in square pixels as it is shown: pixels wider than
// tall stand for fewer rows, narrower ones for fewer columns, so that the
// module's cells, stretched over the picture, show square.
host::AreaSize squareSize(const GstVideoInfo& info) {
    host::AreaSize size{GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)};
    const int n = GST_VIDEO_INFO_PAR_N(&info);
    const int d = GST_VIDEO_INFO_PAR_D(&info);
    if (n > d) size.height = std::max(1, static_cast<int32_t>(gst_util_uint64_scale_int_round(size.height, d, n)));
    if (n < d && n > 0)
        size.width = std::max(1, static_cast<int32_t>(gst_util_uint64_scale_int_round(size.width, n, d)));
    return size;
}

// The area the module draws for the negotiated picture at the scale asked for
// now; the automatic scale where none is.
host::AreaSize moduleArea(GstBrandolis* self, const Stream& stream) {
    GST_OBJECT_LOCK(self);
    const int32_t asked = self->scale;
    GST_OBJECT_UNLOCK(self);
    const host::AreaSize size = squareSize(stream.video.info);
    return host::moduleArea(size, asked > 0 ? asked : host::automaticScale(size));
}

// Draws frame k of the count from the audio around centre and pushes it.
GstFlowReturn pushFrame(GstBrandolis* self, Stream& stream, int64_t k,
                        const std::function<void(int64_t centre, host::Levels&, host::Levels&)>& levels) {
    if (gst_pad_check_reconfigure(self->srcpad) || !stream.video.negotiated) {
        if (!negotiate(self, stream)) {
            gst_pad_mark_reconfigure(self->srcpad);
            return GST_PAD_IS_FLUSHING(self->srcpad) ? GST_FLOW_FLUSHING : GST_FLOW_NOT_NEGOTIATED;
        }
    }
    applyChangedSettings(self, stream);

    host::FrameClock& clock = stream.clock;
    host::Levels first{};
    host::Levels second{};
    levels(clock.centreOf(k), first, second);
    const host::AreaSize area = moduleArea(self, stream);
    if (area.width != stream.area.width || area.height != stream.area.height) {
        GST_DEBUG_OBJECT(self, "the module draws %dx%d", area.width, area.height);
        stream.area = area;
    }
    // Each frame of the fire grows from the one before, so every frame is
    // drawn; one downstream could only show too late is neither scaled nor
    // pushed, which is most of the work at a large size.
    const std::vector<uint32_t>& picture = stream.fire->draw(first, second, area.width, area.height);
    const uint64_t time = clock.timeOf(k);
    const uint64_t duration = clock.timeOf(k + 1) - time;
    if (tooLate(self, stream, time, duration)) {
        ++stream.framesDropped;
        GST_DEBUG_OBJECT(self, "QoS: the frame at %" GST_TIME_FORMAT " would be late: left out", GST_TIME_ARGS(time));
        postDropped(self, stream, time, duration);
        return GST_FLOW_OK;
    }
    ++stream.framesPushed;
    GstBuffer* buffer = nullptr;
    const GstFlowReturn flow = pictureBuffer(stream.video, picture.data(), area.width, area.height, &buffer);
    if (flow != GST_FLOW_OK) return flow;

    GST_BUFFER_PTS(buffer) = time;
    GST_BUFFER_DURATION(buffer) = duration;
    GST_BUFFER_OFFSET(buffer) = stream.framesOut;
    GST_BUFFER_OFFSET_END(buffer) = stream.framesOut + 1;
    if (stream.discont) {
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        stream.discont = false;
    }
    ++stream.framesOut;
    return gst_pad_push(self->srcpad, buffer);
}

GstFlowReturn drawForward(GstBrandolis* self, Stream& stream) {
    host::FrameClock& clock = stream.clock;
    const GstFlowReturn flow =
        pushFrame(self, stream, clock.next,
                  [&](int64_t centre, host::Levels& a, host::Levels& b) { stream.audio.levels(centre, a, b); });
    clock.advance();
    stream.audio.forgetBefore(clock.centreOf(clock.next) - host::kAnalysisWindow / 2);
    return flow;
}

GstFlowReturn drawBackward(GstBrandolis* self, Stream& stream) {
    const int64_t k = stream.reverseNext;
    const GstFlowReturn flow = pushFrame(self, stream, k, [&](int64_t centre, host::Levels& a, host::Levels& b) {
        stream.reverse.levels(centre, a, b);
    });
    --stream.reverseNext;
    if (stream.reverseNext >= 0)
        stream.reverse.forgetAfter(stream.clock.centreOf(stream.reverseNext) + host::kAnalysisWindow / 2);
    return flow;
}

// Whether the next frame of reverse playback has all its audio: the window
// centred on it reaches no earlier than the audio held, or nothing more
// will come.
bool backwardIsDue(const Stream& stream, bool ended) {
    if (stream.reverseNext < 0 || stream.reverse.empty()) return false;
    return ended || stream.clock.centreOf(stream.reverseNext) - host::kAnalysisWindow / 2 >= stream.reverse.first();
}

// Every frame whose audio is in; at the end of the stream also those whose
// window reaches past the last sample, which reads as silence.
GstFlowReturn drawDueFrames(GstBrandolis* self, Stream& stream, bool ended) {
    int drawn = 0;
    GstFlowReturn flow = GST_FLOW_OK;
    for (;;) {
        const bool due =
            reversed(stream) ? backwardIsDue(stream, ended) : stream.clock.nextIsDue(stream.audio.received(), ended);
        if (!due) break;
        flow = GST_FLOW_ERROR;
        try {
            flow = reversed(stream) ? drawBackward(self, stream) : drawForward(self, stream);
        } catch (const std::exception& error) {
            GST_ELEMENT_ERROR(self, CORE, FAILED, ("drawing a frame failed: %s", error.what()), (nullptr));
        }
        if (flow != GST_FLOW_OK) break;
        ++drawn;
    }
    GST_LOG_OBJECT(self, "%d frames drawn%s", drawn, ended ? " at the end of the audio" : "");
    return flow;
}

// Before a new format or segment: the frames of the audio so far are finished.
void finishAndReset(GstBrandolis* self, Stream& stream) {
    if (stream.audio.received() > 0 || !stream.reverse.empty()) drawDueFrames(self, stream, true);
    resetTiming(stream);
}

// A buffer marked as a discontinuity whose time disagrees with the count by
// more than half a frame: a short hole is silence, as a GAP event would say;
// after a longer one, or a jump back, the count starts again at the buffer's
// time. Catching up on a long hole would push a burst of frames at once, each
// late, of a fire that only dies down.
void followDiscont(GstBrandolis* self, Stream& stream, GstClockTime pts) {
    const int32_t rate = rateOf(stream);
    const uint64_t expected =
        stream.audioOrigin + gst_util_uint64_scale(static_cast<uint64_t>(stream.audio.received()), GST_SECOND, rate);
    const uint64_t halfFrame = gst_util_uint64_scale(GST_SECOND, stream.clock.fpsDenominator,
                                                     uint64_t{2} * static_cast<uint64_t>(stream.clock.fpsNumerator));
    const uint64_t apart = pts > expected ? pts - expected : expected - pts;
    if (apart <= halfFrame) return;
    if (pts > expected && apart <= kLongestSilentHole) {
        GST_DEBUG_OBJECT(self, "a hole of %" GST_TIME_FORMAT " in the audio at %" GST_TIME_FORMAT ": silence",
                         GST_TIME_ARGS(apart), GST_TIME_ARGS(expected));
        stream.audio.appendSilence(static_cast<int64_t>(gst_util_uint64_scale_round(apart, rate, GST_SECOND)));
        return;
    }
    GST_INFO_OBJECT(self, "the audio jumps from %" GST_TIME_FORMAT " to %" GST_TIME_FORMAT ": frames count from there",
                    GST_TIME_ARGS(expected), GST_TIME_ARGS(pts));
    finishAndReset(self, stream);
}

// Reverse playback: the buffer goes before the audio held; the first one
// places the first frame, the last before the buffer's end or the segment's.
void takeReverse(GstBrandolis* self, Stream& stream, GstClockTime pts, const float* samples, int64_t frames) {
    const int32_t rate = rateOf(stream);
    const int64_t at = static_cast<int64_t>(gst_util_uint64_scale_round(pts, rate, GST_SECOND));
    const int64_t maxHole = static_cast<int64_t>(gst_util_uint64_scale(kLongestSilentHole, rate, GST_SECOND));
    if (!stream.reverse.empty() && !stream.reverse.prepend(at, samples, frames, maxHole)) {
        // The frames still to come lay in the audio skipped: they are left out.
        GST_INFO_OBJECT(self, "reverse playback jumps to %" GST_TIME_FORMAT ": frames count from there",
                        GST_TIME_ARGS(pts));
        resetTiming(stream);
    }
    if (!stream.timingStarted) {
        // The frames keep to the segment's grid, counting down from its end.
        const uint64_t start = stream.segment.start;
        stream.clock.restart(static_cast<int64_t>(gst_util_uint64_scale_round(start, rate, GST_SECOND)), start);
        uint64_t top = pts + gst_util_uint64_scale(static_cast<uint64_t>(frames), GST_SECOND, rate);
        if (GST_CLOCK_TIME_IS_VALID(stream.segment.stop)) top = std::min<uint64_t>(top, stream.segment.stop);
        stream.reverseNext = stream.clock.lastFrameBefore(top);
        stream.timingStarted = true;
        GST_DEBUG_OBJECT(self, "reverse playback: frames count down from %" GST_TIME_FORMAT,
                         GST_TIME_ARGS(stream.clock.timeOf(std::max<int64_t>(stream.reverseNext, 0))));
    }
    if (stream.reverse.empty()) stream.reverse.prepend(at, samples, frames, maxHole);
}

GstFlowReturn chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    GstBrandolis* self = GST_BRANDOLIS(parent);
    Stream& stream = streamOf(parent);
    if (!stream.audioKnown) {
        gst_buffer_unref(buffer);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (reversed(stream) && !GST_CLOCK_TIME_IS_VALID(pts)) {
        // Reverse playback places each buffer by its time; one without cannot be placed.
        gst_buffer_unref(buffer);
        return GST_FLOW_OK;
    }
    if (!reversed(stream)) {
        if (stream.timingStarted && GST_BUFFER_IS_DISCONT(buffer) && GST_CLOCK_TIME_IS_VALID(pts))
            followDiscont(self, stream, pts);
        startTiming(self, stream, pts);
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("cannot read an audio buffer"), (nullptr));
        return GST_FLOW_ERROR;
    }
    const int64_t frames = static_cast<int64_t>(map.size / GST_AUDIO_INFO_BPF(&stream.audioInfo));
    const std::vector<float>& samples = stream.fold.fold(map.data, frames);
    if (reversed(stream))
        takeReverse(self, stream, pts, samples.data(), frames);
    else
        stream.audio.append(samples.data(), frames);
    gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
    GST_LOG_OBJECT(self, "%" G_GINT64_FORMAT " audio frames at %" GST_TIME_FORMAT, frames, GST_TIME_ARGS(pts));
    return drawDueFrames(self, stream, false);
}

// The audio's description. A decoder may leave out where more than two
// channels play (a WAV file without a channel mask, say); they then take the
// usual order, as `brandolis render` reads such a file.
bool audioInfoOf(GstCaps* caps, GstAudioInfo& info) {
    if (gst_audio_info_from_caps(&info, caps)) return true;
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    if (structure == nullptr || gst_structure_has_field(structure, "channel-mask")) return false;
    GstCaps* unpositioned = gst_caps_copy(caps);
    gst_caps_set_simple(unpositioned, "channel-mask", GST_TYPE_BITMASK, guint64{0}, nullptr);
    const bool known = gst_audio_info_from_caps(&info, unpositioned);
    gst_caps_unref(unpositioned);
    return known;
}

gboolean takeCaps(GstBrandolis* self, Stream& stream, GstCaps* caps) {
    GstAudioInfo info;
    if (!audioInfoOf(caps, info)) return FALSE;
    // A new format alone reads on; a new rate or channel count starts the
    // count again.
    const bool sameTiming = stream.audioKnown && GST_AUDIO_INFO_RATE(&info) == rateOf(stream) &&
                            GST_AUDIO_INFO_CHANNELS(&info) == GST_AUDIO_INFO_CHANNELS(&stream.audioInfo);
    if (!sameTiming) finishAndReset(self, stream);
    ChannelFold fold;
    if (!fold.configure(info)) return FALSE;
    stream.fold = std::move(fold);
    stream.audioInfo = info;
    stream.audioKnown = true;
    if (!sameTiming) {
        stream.clock.changeSampleRate(GST_AUDIO_INFO_RATE(&info));
        resetTiming(stream);
        // The latency query reads the rate on another thread.
        GST_OBJECT_LOCK(self);
        self->latencyRate = GST_AUDIO_INFO_RATE(&info);
        GST_OBJECT_UNLOCK(self);
    }
    const int channels = GST_AUDIO_INFO_CHANNELS(&info);
    GST_INFO_OBJECT(self, "audio: %s, %d Hz, %d channel%s", GST_AUDIO_INFO_NAME(&info), GST_AUDIO_INFO_RATE(&info),
                    channels,
                    channels == 1   ? ""
                    : channels == 2 ? "s"
                                    : "s, folded to stereo");
    // The picture's caps go downstream now, ahead of the segment.
    if (!stream.video.negotiated && !negotiate(self, stream)) return FALSE;
    return TRUE;
}

gboolean sinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    GstBrandolis* self = GST_BRANDOLIS(parent);
    Stream& stream = streamOf(parent);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS: {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            const gboolean taken = takeCaps(self, stream, caps);
            gst_event_unref(event);
            return taken;
        }
        case GST_EVENT_SEGMENT: {
            GstSegment segment;
            gst_event_copy_segment(event, &segment);
            if (segment.format != GST_FORMAT_TIME) {
                GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("the audio comes in a segment that is not in time"),
                                  (nullptr));
                gst_event_unref(event);
                return FALSE;
            }
            // A segment without a flush before it (the next part of a
            // playlist, say) finishes the frames of the audio so far.
            finishAndReset(self, stream);
            stream.segment = segment;
            forgetQos(self);
            GST_DEBUG_OBJECT(self, "new segment from %" GST_TIME_FORMAT " at rate %g: frames count again",
                             GST_TIME_ARGS(segment.start), segment.rate);
            return gst_pad_push_event(self->srcpad, event);
        }
        case GST_EVENT_FLUSH_STOP:
            // After a flushing seek the frames count from the new position.
            resetTiming(stream);
            gst_segment_init(&stream.segment, GST_FORMAT_TIME);
            forgetQos(self);
            stream.framesPushed = 0;
            stream.framesDropped = 0;
            GST_DEBUG_OBJECT(self, "flushed: frames count again");
            return gst_pad_push_event(self->srcpad, event);
        case GST_EVENT_EOS:
            if (stream.audioKnown) drawDueFrames(self, stream, true);
            return gst_pad_push_event(self->srcpad, event);
        case GST_EVENT_GAP: {
            // No audio for a while: silence, and the frames go on.
            GstClockTime time = GST_CLOCK_TIME_NONE;
            GstClockTime duration = GST_CLOCK_TIME_NONE;
            gst_event_parse_gap(event, &time, &duration);
            gst_event_unref(event);
            if (!stream.audioKnown || !GST_CLOCK_TIME_IS_VALID(duration)) return TRUE;
            const int64_t frames =
                static_cast<int64_t>(gst_util_uint64_scale_round(duration, rateOf(stream), GST_SECOND));
            if (reversed(stream)) {
                if (!GST_CLOCK_TIME_IS_VALID(time)) return TRUE;
                const std::vector<float> silence(static_cast<size_t>(frames * stream.fold.outputChannels()), 0.0f);
                takeReverse(self, stream, time, silence.data(), frames);
            } else {
                startTiming(self, stream, time);
                stream.audio.appendSilence(frames);
            }
            return drawDueFrames(self, stream, false) == GST_FLOW_OK;
        }
        default: return gst_pad_event_default(pad, parent, event);
    }
}

gboolean srcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    // Downstream's lateness decides which frames go out; the event goes on
    // upstream, as from any of GStreamer's visualisers.
    if (GST_EVENT_TYPE(event) == GST_EVENT_QOS) {
        GstBrandolis* self = GST_BRANDOLIS(parent);
        GstClockTimeDiff diff = 0;
        GstClockTime timestamp = GST_CLOCK_TIME_NONE;
        gst_event_parse_qos(event, nullptr, nullptr, &diff, &timestamp);
        GST_OBJECT_LOCK(self);
        self->qosTimestamp = timestamp;
        self->qosDiff = diff;
        GST_OBJECT_UNLOCK(self);
        GST_LOG_OBJECT(self, "QoS: %" G_GINT64_FORMAT " ns late at %" GST_TIME_FORMAT, diff, GST_TIME_ARGS(timestamp));
    }
    return gst_pad_event_default(pad, parent, event);
}

gboolean srcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    GstBrandolis* self = GST_BRANDOLIS(parent);
    if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) return gst_pad_query_default(pad, parent, query);
    if (!gst_pad_peer_query(self->sinkpad, query)) return FALSE;
    // A frame waits for the half window of audio after its moment.
    gboolean live = FALSE;
    GstClockTime min = 0;
    GstClockTime max = GST_CLOCK_TIME_NONE;
    gst_query_parse_latency(query, &live, &min, &max);
    GST_OBJECT_LOCK(self);
    const int32_t rate = self->latencyRate;
    GST_OBJECT_UNLOCK(self);
    const GstClockTime ours = rate > 0 ? gst_util_uint64_scale_ceil(host::kAnalysisWindow / 2, GST_SECOND, rate) : 0;
    gst_query_set_latency(query, live, min + ours, GST_CLOCK_TIME_IS_VALID(max) ? max + ours : max);
    return TRUE;
}

}  // namespace

void initPads(GstBrandolis* self) {
    GstElementClass* klass = GST_ELEMENT_GET_CLASS(self);
    self->sinkpad = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "sink"), "sink");
    gst_pad_set_chain_function(self->sinkpad, chain);
    gst_pad_set_event_function(self->sinkpad, sinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);

    self->srcpad = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "src"), "src");
    gst_pad_set_event_function(self->srcpad, srcEvent);
    gst_pad_set_query_function(self->srcpad, srcQuery);
    gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
}

bool startStream(GstBrandolis* self) {
    const std::string path = moduleProperty(self);
    if (path.empty()) {
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND,
                          ("no brandolis.so found beside this plugin; name one with the module property"), (nullptr));
        return false;
    }
    auto stream = std::make_unique<Stream>();
    try {
        stream->fire = std::make_unique<ElementFire>(path);
    } catch (const std::exception& error) {
        // Applications tell a file that is not there, or cannot be read, from
        // one that is no module by the error's domain, as for any file.
        switch (moduleFileProblem(path)) {
            case ModuleFileProblem::Missing:
                GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("%s", error.what()), (nullptr));
                break;
            case ModuleFileProblem::Unreadable:
                GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("%s", error.what()), (nullptr));
                break;
            case ModuleFileProblem::None:
                GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("%s", error.what()), (nullptr));
                break;
        }
        return false;
    }
    gst_segment_init(&stream->segment, GST_FORMAT_TIME);
    // A settings file named before the start applies to the first frame.
    GST_OBJECT_LOCK(self);
    self->settingsChanged = self->settings != nullptr;
    self->qosTimestamp = GST_CLOCK_TIME_NONE;
    self->qosDiff = 0;
    self->stream = stream.release();
    GST_OBJECT_UNLOCK(self);
    GST_INFO_OBJECT(self, "module %s loaded", path.c_str());
    return true;
}

void stopStream(GstBrandolis* self) {
    GST_OBJECT_LOCK(self);
    Stream* stream = self->stream;
    self->stream = nullptr;
    self->latencyRate = 0;
    GST_OBJECT_UNLOCK(self);
    if (stream == nullptr) return;
    releaseVideo(stream->video);
    delete stream;
}

}  // namespace brandolis::gst
