// SPDX-License-Identifier: MIT
// The element `brandolis`: audio in, the module's fire out, one frame per
// 1/fps of stream time.
#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>

namespace brandolis::gst {
struct Stream;
}

G_BEGIN_DECLS

// `GST_DEBUG=brandolis:5` shows what the element decided and why.
GST_DEBUG_CATEGORY_EXTERN(gst_brandolis_debug);

#define GST_TYPE_BRANDOLIS (gst_brandolis_get_type())
G_DECLARE_FINAL_TYPE(GstBrandolis, gst_brandolis, GST, BRANDOLIS, GstElement)

struct _GstBrandolis {
    GstElement parent;
    GstPad* sinkpad;
    GstPad* srcpad;

    // Properties, under the object lock.
    gchar* module;
    gchar* settings;
    gboolean settingsChanged;
    // How many times smaller than the picture the module's area is, 1 to 16;
    // 0 for the scale that gives the fire its full depth at any size.
    gint scale;
    // The audio's sample rate for the latency query, answered on any thread;
    // 0 until the audio's caps are known.
    gint latencyRate;
    // What downstream's last QoS event said, for the streaming thread to
    // judge the frames by: the running time of the frame it measured and how
    // late that frame was (negative: early). qosTimestamp is
    // GST_CLOCK_TIME_NONE until an event comes, and again after a flush or a
    // new segment.
    GstClockTime qosTimestamp;
    GstClockTimeDiff qosDiff;

    // Everything the streaming thread works with; made when the element
    // starts (READY to PAUSED) and gone when it stops.
    brandolis::gst::Stream* stream;
};

G_END_DECLS

namespace brandolis::gst {

// Sets up the pads' handlers (element_streaming.cpp).
void initPads(GstBrandolis* self);

// Made on the way to PAUSED: loads the module, or posts an element error and
// returns false. Released on the way back to READY.
bool startStream(GstBrandolis* self);
void stopStream(GstBrandolis* self);

// The property's value now, under the object lock.
std::string moduleProperty(GstBrandolis* self);

// The default of the module property: the module of the same build or
// installation as this plugin file; empty when there is none.
const std::string& defaultModule();

}  // namespace brandolis::gst
