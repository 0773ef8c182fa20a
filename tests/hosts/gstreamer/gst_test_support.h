// SPDX-License-Identifier: MIT
// What the element's tests share: pipelines run to the end, the frames that
// reach a sink caught as plain pixels, and the frames `brandolis render`
// draws for the same audio.
#pragma once

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host_test_support.h"
#include "watchdog.h"

namespace brandolis::gst::testing {

using host::testing::ScratchDirectory;

struct Frame {
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    GstClockTime duration = GST_CLOCK_TIME_NONE;
    int width = 0;
    int height = 0;
    int stride = 0;                // of the buffer it came in
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows width apart

    bool operator==(const Frame& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

// Which frame of a sequence first differs from another; -1 when they match.
inline long firstDifference(const std::vector<Frame>& a, const std::vector<Frame>& b) {
    for (size_t k = 0; k < std::min(a.size(), b.size()); ++k)
        if (!(a[k] == b[k])) return static_cast<long>(k);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

// What a sink does besides catching the frames.
struct SinkBehaviour {
    // Sleeps this long after each of these frames, holding the element up.
    std::set<size_t> pauseAfter;
    std::chrono::milliseconds pause{150};
    // Fills every buffer with a pattern once it is read, so that the pool
    // hands the element buffers full of something else.
    bool scribble = false;
    // Offers the element a pool whose rows are padded.
    bool paddedPool = false;
    // Called on the streaming thread after each frame is caught.
    std::function<void(size_t frame)> afterFrame;
};

// The frames that reached one sink, and what the sink noticed.
struct Catch {
    SinkBehaviour behaviour;
    std::vector<Frame> frames;
    std::set<const void*> scribbled;  // memory filled with the pattern
    size_t paddingOverwritten = 0;    // rows whose padding lost the pattern
};

inline constexpr uint8_t kScribble = 0x5A;

// A video buffer pool whose rows end in padding, with the stride rounded up
// to 64 bytes, and video meta so that the element knows.
inline GstBufferPool* paddedPool(GstCaps* caps, guint* size) {
    GstVideoInfo info;
    gst_video_info_from_caps(&info, caps);
    GstVideoAlignment align;
    gst_video_alignment_reset(&align);
    align.padding_right = 7;
    align.padding_bottom = 2;
    align.stride_align[0] = 63;
    gst_video_info_align(&info, &align);
    GstBufferPool* pool = gst_video_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(pool);
    gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(info.size), 0, 0);
    gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
    gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_ALIGNMENT);
    gst_buffer_pool_config_set_video_alignment(config, &align);
    gst_buffer_pool_set_config(pool, config);
    *size = static_cast<guint>(info.size);
    return pool;
}

inline GstPadProbeReturn onSinkData(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    Catch& caught = *static_cast<Catch*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM) {
        GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
        if (GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION || !caught.behaviour.paddedPool) return GST_PAD_PROBE_OK;
        GstCaps* caps = nullptr;
        gboolean needPool = FALSE;
        gst_query_parse_allocation(query, &caps, &needPool);
        guint size = 0;
        GstBufferPool* pool = paddedPool(caps, &size);
        gst_query_add_allocation_pool(query, pool, size, 0, 0);
        gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
        gst_object_unref(pool);
        return GST_PAD_PROBE_HANDLED;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo video;
    gst_video_info_from_caps(&video, caps);
    gst_caps_unref(caps);
    GstVideoFrame mapped;
    const bool writable = caught.behaviour.scribble && gst_buffer_is_writable(buffer);
    if (!gst_video_frame_map(&mapped, &video, buffer, writable ? GST_MAP_READWRITE : GST_MAP_READ)) {
        ADD_FAILURE() << "a frame that cannot be mapped";
        return GST_PAD_PROBE_OK;
    }
    Frame frame;
    frame.pts = GST_BUFFER_PTS(buffer);
    frame.duration = GST_BUFFER_DURATION(buffer);
    frame.width = GST_VIDEO_FRAME_WIDTH(&mapped);
    frame.height = GST_VIDEO_FRAME_HEIGHT(&mapped);
    frame.stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
    auto* rows = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
    const bool wasScribbled = caught.scribbled.count(rows) > 0;
    for (int row = 0; row < frame.height; ++row) {
        const uint8_t* at = rows + static_cast<ptrdiff_t>(row) * frame.stride;
        for (int x = 0; x < frame.width; ++x) {
            uint32_t p;
            std::memcpy(&p, at + 4 * x, 4);
            // BGRx in memory is the native 0x00RRGGBB word on little-endian
            // machines; the x byte is the module's bits 24-31.
            frame.pixels.push_back(p);
        }
        if (wasScribbled)
            for (int b = 4 * frame.width; b < frame.stride; ++b)
                if (at[b] != kScribble) {
                    ++caught.paddingOverwritten;
                    break;
                }
    }
    if (writable) {
        std::memset(rows, kScribble, static_cast<size_t>(frame.stride) * frame.height);
        caught.scribbled.insert(rows);
    }
    gst_video_frame_unmap(&mapped);
    caught.frames.push_back(std::move(frame));
    const size_t index = caught.frames.size() - 1;
    if (caught.behaviour.afterFrame) caught.behaviour.afterFrame(index);
    if (caught.behaviour.pauseAfter.count(index) > 0) std::this_thread::sleep_for(caught.behaviour.pause);
    return GST_PAD_PROBE_OK;
}

// A pipeline from a gst-launch description, run until EOS or an error.
class Pipeline {
public:
    explicit Pipeline(const std::string& description) {
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error != nullptr) {
            ADD_FAILURE() << "cannot build " << description << ": " << error->message
                          << (g_error_matches(error, GST_PARSE_ERROR, GST_PARSE_ERROR_NO_SUCH_ELEMENT)
                                  ? " (the tests see only the plugins listed in test_plugins.h)"
                                  : "");
            g_error_free(error);
        }
    }
    ~Pipeline() {
        if (pipeline_ == nullptr) return;
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    GstElement* element() const { return pipeline_; }
    GstElement* byName(const std::string& name) const { return gst_bin_get_by_name(GST_BIN(pipeline_), name.c_str()); }

    // Catches the frames reaching the fakesink or other element called name.
    Catch& catchFrames(const std::string& name, SinkBehaviour behaviour = {}) {
        auto caught = std::make_unique<Catch>();
        caught->behaviour = std::move(behaviour);
        GstElement* sink = byName(name);
        EXPECT_NE(sink, nullptr) << "no element " << name;
        if (sink == nullptr) return *catches_.emplace_back(std::move(caught));
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(pad,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM),
                          onSinkData, caught.get(), nullptr);
        gst_object_unref(pad);
        gst_object_unref(sink);
        return *catches_.emplace_back(std::move(caught));
    }

    // Runs to the end; false on an error or a hang. Errors and warnings
    // posted on the way are kept.
    bool run() {
        if (pipeline_ == nullptr) return false;
        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            drainBus(false);
            return false;
        }
        return waitForEnd();
    }

    // Waits for EOS or an error, for as long as the pipeline keeps working.
    bool waitForEnd() { return drainBus(true); }

    // Waits until condition holds, for as long as the pipeline keeps
    // working; false when it hangs first.
    bool waitUntil(const std::function<bool()>& condition, const std::string& what) {
        Watchdog watchdog;
        while (!condition()) {
            const std::string why = watchdog.hung();
            if (!why.empty()) {
                reportHang(why + " waiting for " + what);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Waits for a state change to complete, for as long as the pipeline
    // keeps working; false when it fails or hangs.
    bool settle() {
        Watchdog watchdog;
        for (;;) {
            const GstStateChangeReturn result = gst_element_get_state(pipeline_, nullptr, nullptr, GST_SECOND);
            if (result != GST_STATE_CHANGE_ASYNC) return result != GST_STATE_CHANGE_FAILURE;
            const std::string why = watchdog.hung();
            if (!why.empty()) {
                reportHang(why + " while changing state");
                return false;
            }
        }
    }

    std::vector<std::string> errors;
    std::vector<std::string> warnings;

private:
    // Reads the bus until EOS (true), or an error or a hang (false); without
    // waiting, only what is on it already.
    bool drainBus(bool wait) {
        GstBus* bus = gst_element_get_bus(pipeline_);
        bool ended = false;
        Watchdog watchdog;
        for (;;) {
            GstMessage* message = gst_bus_timed_pop_filtered(
                bus, wait ? GST_SECOND : 0,
                static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING));
            if (message == nullptr) {
                if (!wait) break;
                const std::string why = watchdog.hung();
                if (why.empty()) continue;
                reportHang(why);
                break;
            }
            const GstMessageType type = GST_MESSAGE_TYPE(message);
            if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_WARNING) {
                GError* error = nullptr;
                gchar* debug = nullptr;
                if (type == GST_MESSAGE_ERROR)
                    gst_message_parse_error(message, &error, &debug);
                else
                    gst_message_parse_warning(message, &error, &debug);
                const std::string text = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " + error->message;
                (type == GST_MESSAGE_ERROR ? errors : warnings).push_back(text);
                g_error_free(error);
                g_free(debug);
            }
            const bool stop = type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR;
            ended = type == GST_MESSAGE_EOS;
            gst_message_unref(message);
            if (stop) break;
        }
        gst_object_unref(bus);
        return ended;
    }

    // Fails the test, showing where every element and every thread stands.
    void reportHang(const std::string& why) {
        std::string states;
        GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline_));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
            auto* element = GST_ELEMENT(g_value_get_object(&item));
            GstState current = GST_STATE_VOID_PENDING;
            GstState pending = GST_STATE_VOID_PENDING;
            gst_element_get_state(element, &current, &pending, 0);
            states +=
                std::string("  ") + GST_OBJECT_NAME(element) + ": " + gst_element_state_get_name(current) +
                (pending != GST_STATE_VOID_PENDING ? std::string(" going to ") + gst_element_state_get_name(pending)
                                                   : "") +
                "\n";
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(elements);
        ADD_FAILURE() << why << "; its elements:\n" << states << "every thread's stack follows";
        printEveryThreadsStack();
    }

    GstElement* pipeline_ = nullptr;
    std::vector<std::unique_ptr<Catch>> catches_;
};

inline std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// The element between a decoder of path and a sink called out, at a given
// picture; extra goes into the element's own description.
inline std::string fileToElement(const std::string& path, const std::string& picture, const std::string& extra = "") {
    return "filesrc location=\"" + path + "\" ! decodebin ! audioconvert ! audio/x-raw,format=F32LE ! brandolis " +
           extra + " ! " + picture + " ! fakesink name=out";
}

// playbin playing the file at path with the element as its visualisation,
// its audio and video into fakesinks that do not wait for the clock.
inline std::string playbinWithFire(const std::string& path) {
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    const std::string description = std::string("playbin uri=\"") + uri +
                                    "\" flags=audio+vis vis-plugin=brandolis "
                                    "audio-sink=\"fakesink sync=false\" video-sink=\"fakesink sync=false\"";
    g_free(uri);
    return description;
}

// The sink pad of playbin's video sink, to put probes on: the sink is not in
// playbin's bin until it plays, so it cannot be found by name. Null when
// playbin has no video sink; otherwise the caller unrefs it.
inline GstPad* playbinVideoPad(const Pipeline& playbin) {
    GstElement* videoSink = nullptr;
    g_object_get(playbin.element(), "video-sink", &videoSink, nullptr);
    if (videoSink == nullptr) return nullptr;
    GstPad* pad = gst_element_get_static_pad(videoSink, "sink");
    gst_object_unref(videoSink);
    return pad;
}

inline std::string picture(int width, int height, int fps) {
    return "video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
           ",framerate=" + std::to_string(fps) + "/1";
}

// Every frame `brandolis render` draws of audio at this size and rate, each
// read back exactly from a PNG of that frame alone.
inline std::vector<Frame> renderedFrames(const ScratchDirectory& scratch, const std::string& audio, int width,
                                         int height, int fps, int count, std::vector<std::string> extra = {}) {
    std::vector<Frame> frames;
    for (int k = 0; k < count; ++k) {
        const std::string png = scratch / ("render-" + std::to_string(k) + ".png");
        std::vector<std::string> args = {"render",  audio,
                                         "-o",      png,
                                         "--size",  std::to_string(width) + "x" + std::to_string(height),
                                         "--fps",   std::to_string(fps),
                                         "--frame", std::to_string(k)};
        args.insert(args.end(), extra.begin(), extra.end());
        const host::testing::RunResult result = host::testing::runHost(scratch, args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const host::testing::DecodedPng decoded = host::testing::decodePng(png);
        Frame frame;
        frame.width = decoded.width;
        frame.height = decoded.height;
        frame.pixels = decoded.pixels;
        frames.push_back(std::move(frame));
        std::filesystem::remove(png);
    }
    return frames;
}

// The number of frames render draws of frames audio frames: ceil(frames × fps / rate).
inline size_t framesFor(int64_t audioFrames, int rate, int fps) {
    return static_cast<size_t>((audioFrames * fps + rate - 1) / rate);
}

}  // namespace brandolis::gst::testing

namespace brandolis::gst::testing {

// Queues interleaved float audio in the appsrc called name, in buffers of
// chunk audio frames stamped with their time, then the end of the stream.
inline void pushAudio(const Pipeline& pipeline, const std::string& name, const std::vector<float>& samples,
                      int32_t rate, int32_t channels, int64_t chunk) {
    GstElement* source = pipeline.byName(name);
    ASSERT_NE(source, nullptr);
    const int64_t frames = static_cast<int64_t>(samples.size()) / channels;
    for (int64_t first = 0; first < frames; first += chunk) {
        const int64_t count = std::min(chunk, frames - first);
        const size_t bytes = static_cast<size_t>(count * channels) * sizeof(float);
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        gst_buffer_fill(buffer, 0, samples.data() + first * channels, bytes);
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale_int(static_cast<guint64>(first), GST_SECOND, rate);
        GST_BUFFER_DURATION(buffer) =
            gst_util_uint64_scale_int(static_cast<guint64>(first + count), GST_SECOND, rate) - GST_BUFFER_PTS(buffer);
        gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
    }
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    gst_object_unref(source);
}

inline std::string appsrcAudio(int32_t rate, int32_t channels) {
    return "appsrc name=src format=time caps=\"audio/x-raw,format=F32LE,layout=interleaved,rate=" +
           std::to_string(rate) + ",channels=" + std::to_string(channels) + "\"";
}

}  // namespace brandolis::gst::testing
