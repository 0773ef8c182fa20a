// The element at work: audio buffers and events in, frames out, each frame
// drawn as soon as the audio around its moment has arrived.
#include <gst/audio/audio.h>

#include <exception>
#include <memory>

#include "hosts/common/audio_analysis.h"
#include "hosts/common/frame_clock.h"
#include "hosts/gstreamer/audio_window.h"
#include "hosts/gstreamer/element.h"
#include "hosts/gstreamer/element_fire.h"
#include "hosts/gstreamer/video_output.h"

namespace brandolis::gst {

struct Stream {
    std::unique_ptr<ElementFire> fire;
    AudioWindow audio;
    host::FrameClock clock;
    VideoOutput video;
    bool audioKnown = false;
    GstAudioInfo audioInfo{};
    GstSegment segment{};
    bool timingStarted = false;  // the first audio since the last reset has come
    bool discont = true;
    uint64_t framesOut = 0;
};

namespace {

Stream& streamOf(GstObject* parent) { return *BRANDOLIS_ELEMENT(parent)->stream; }

// From the next audio on, frames count from 0 again, at that audio's time.
void resetTiming(Stream& stream) {
    stream.audio.reset(stream.audioKnown ? GST_AUDIO_INFO_CHANNELS(&stream.audioInfo) : 1);
    stream.clock.next = 0;
    stream.clock.originAudio = 0;
    stream.timingStarted = false;
    stream.discont = true;
}

// Frame 0 of the count lies at the time of the first audio, which is the
// segment's start for a file; a live source may start later.
void startTiming(Stream& stream, GstClockTime first) {
    if (stream.timingStarted) return;
    stream.clock.originTime = GST_CLOCK_TIME_IS_VALID(first) ? first : stream.segment.start;
    stream.timingStarted = true;
}

bool negotiate(BrandolisElement* self, Stream& stream) {
    const std::string why = negotiateVideo(self->srcpad, stream.video);
    if (!why.empty()) {
        if (!GST_PAD_IS_FLUSHING(self->srcpad))
            GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("%s", why.c_str()), (nullptr));
        return false;
    }
    stream.clock.changeFps(GST_VIDEO_INFO_FPS_N(&stream.video.info), GST_VIDEO_INFO_FPS_D(&stream.video.info));
    return true;
}

void applyChangedSettings(BrandolisElement* self, Stream& stream) {
    GST_OBJECT_LOCK(self);
    const bool changed = self->settingsChanged;
    const std::string path = self->settings != nullptr ? self->settings : "";
    self->settingsChanged = FALSE;
    GST_OBJECT_UNLOCK(self);
    if (!changed) return;
    std::string why;
    try {
        why = stream.fire->applySettings(path);
    } catch (const std::exception& error) {
        why = error.what();
    }
    if (!why.empty())
        GST_ELEMENT_WARNING(self, RESOURCE, OPEN_READ,
                            ("settings %s cannot be used (%s); the fire keeps its colours", path.c_str(), why.c_str()),
                            (nullptr));
}

GstFlowReturn drawFrame(BrandolisElement* self, Stream& stream) {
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
    stream.audio.levels(clock.centreOf(clock.next), first, second);
    const std::vector<uint32_t>& picture = stream.fire->draw(first, second, GST_VIDEO_INFO_WIDTH(&stream.video.info),
                                                             GST_VIDEO_INFO_HEIGHT(&stream.video.info));
    GstBuffer* buffer = nullptr;
    const GstFlowReturn flow = pictureBuffer(stream.video, picture.data(), &buffer);
    if (flow != GST_FLOW_OK) return flow;

    const uint64_t time = clock.timeOf(clock.next);
    GST_BUFFER_PTS(buffer) = time;
    GST_BUFFER_DURATION(buffer) = clock.timeOf(clock.next + 1) - time;
    GST_BUFFER_OFFSET(buffer) = stream.framesOut;
    GST_BUFFER_OFFSET_END(buffer) = stream.framesOut + 1;
    if (stream.discont) {
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        stream.discont = false;
    }
    ++clock.next;
    ++stream.framesOut;
    stream.audio.forgetBefore(clock.centreOf(clock.next) - host::kAnalysisWindow / 2);
    return gst_pad_push(self->srcpad, buffer);
}

// Every frame whose audio is in; at the end of the stream also those whose
// window reaches past the last sample, which reads as silence.
GstFlowReturn drawDueFrames(BrandolisElement* self, Stream& stream, bool ended) {
    while (stream.clock.nextIsDue(stream.audio.received(), ended)) {
        GstFlowReturn flow = GST_FLOW_ERROR;
        try {
            flow = drawFrame(self, stream);
        } catch (const std::exception& error) {
            GST_ELEMENT_ERROR(self, CORE, FAILED, ("drawing a frame failed: %s", error.what()), (nullptr));
        }
        if (flow != GST_FLOW_OK) return flow;
    }
    return GST_FLOW_OK;
}

// Before a new format or segment: the frames of the audio so far are finished.
void finishAndReset(BrandolisElement* self, Stream& stream) {
    if (stream.audio.received() > 0) drawDueFrames(self, stream, true);
    resetTiming(stream);
}

GstFlowReturn chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    BrandolisElement* self = BRANDOLIS_ELEMENT(parent);
    Stream& stream = streamOf(parent);
    if (!stream.audioKnown) {
        gst_buffer_unref(buffer);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    startTiming(stream, GST_BUFFER_PTS(buffer));
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("cannot read an audio buffer"), (nullptr));
        return GST_FLOW_ERROR;
    }
    const int64_t frames = static_cast<int64_t>(map.size / GST_AUDIO_INFO_BPF(&stream.audioInfo));
    stream.audio.append(reinterpret_cast<const float*>(map.data), frames);
    gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
    return drawDueFrames(self, stream, false);
}

gboolean takeCaps(BrandolisElement* self, Stream& stream, GstCaps* caps) {
    GstAudioInfo info;
    if (!gst_audio_info_from_caps(&info, caps)) return FALSE;
    const bool changed = !stream.audioKnown || GST_AUDIO_INFO_RATE(&info) != GST_AUDIO_INFO_RATE(&stream.audioInfo) ||
                         GST_AUDIO_INFO_CHANNELS(&info) != GST_AUDIO_INFO_CHANNELS(&stream.audioInfo);
    if (changed) {
        finishAndReset(self, stream);
        stream.audioInfo = info;
        stream.audioKnown = true;
        stream.clock.sampleRate = GST_AUDIO_INFO_RATE(&info);
        stream.audio.reset(GST_AUDIO_INFO_CHANNELS(&info));
    }
    // The picture's caps go downstream now, ahead of the segment.
    if (!stream.video.negotiated && !negotiate(self, stream)) return FALSE;
    return TRUE;
}

gboolean sinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    BrandolisElement* self = BRANDOLIS_ELEMENT(parent);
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
            return gst_pad_push_event(self->srcpad, event);
        }
        case GST_EVENT_FLUSH_STOP:
            // After a flushing seek the frames count from the new position.
            resetTiming(stream);
            gst_segment_init(&stream.segment, GST_FORMAT_TIME);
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
            startTiming(stream, time);
            stream.audio.appendSilence(static_cast<int64_t>(
                gst_util_uint64_scale_round(duration, GST_AUDIO_INFO_RATE(&stream.audioInfo), GST_SECOND)));
            return drawDueFrames(self, stream, false) == GST_FLOW_OK;
        }
        default:
            return gst_pad_event_default(pad, parent, event);
    }
}

gboolean srcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    // Every frame is drawn, however late: the fire of a frame depends on all
    // the frames before it, so none can be skipped.
    if (GST_EVENT_TYPE(event) == GST_EVENT_QOS) {
        gst_event_unref(event);
        return TRUE;
    }
    return gst_pad_event_default(pad, parent, event);
}

gboolean srcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    BrandolisElement* self = BRANDOLIS_ELEMENT(parent);
    if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) return gst_pad_query_default(pad, parent, query);
    if (!gst_pad_peer_query(self->sinkpad, query)) return FALSE;
    // A frame waits for the half window of audio after its moment.
    gboolean live = FALSE;
    GstClockTime min = 0;
    GstClockTime max = GST_CLOCK_TIME_NONE;
    gst_query_parse_latency(query, &live, &min, &max);
    GST_OBJECT_LOCK(self);
    const int32_t rate = self->stream != nullptr && self->stream->audioKnown
                             ? GST_AUDIO_INFO_RATE(&self->stream->audioInfo)
                             : 0;
    GST_OBJECT_UNLOCK(self);
    const GstClockTime ours = rate > 0 ? gst_util_uint64_scale_ceil(host::kAnalysisWindow / 2, GST_SECOND, rate) : 0;
    gst_query_set_latency(query, live, min + ours, GST_CLOCK_TIME_IS_VALID(max) ? max + ours : max);
    return TRUE;
}

}  // namespace

void initPads(BrandolisElement* self) {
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

bool startStream(BrandolisElement* self) {
    const std::string path = moduleProperty(self);
    if (path.empty()) {
        GST_ELEMENT_ERROR(self, LIBRARY, INIT,
                          ("no brandolis.so found beside this plugin; name one with the module property"), (nullptr));
        return false;
    }
    auto stream = std::make_unique<Stream>();
    try {
        stream->fire = std::make_unique<ElementFire>(path);
    } catch (const std::exception& error) {
        GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("%s", error.what()), (nullptr));
        return false;
    }
    gst_segment_init(&stream->segment, GST_FORMAT_TIME);
    // A settings file named before the start applies to the first frame.
    GST_OBJECT_LOCK(self);
    self->settingsChanged = self->settings != nullptr;
    self->stream = stream.release();
    GST_OBJECT_UNLOCK(self);
    return true;
}

void stopStream(BrandolisElement* self) {
    GST_OBJECT_LOCK(self);
    Stream* stream = self->stream;
    self->stream = nullptr;
    GST_OBJECT_UNLOCK(self);
    if (stream == nullptr) return;
    releaseVideo(stream->video);
    delete stream;
}

}  // namespace brandolis::gst
