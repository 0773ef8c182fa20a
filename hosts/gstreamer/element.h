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

#define BRANDOLIS_TYPE_ELEMENT (brandolis_element_get_type())
G_DECLARE_FINAL_TYPE(BrandolisElement, brandolis_element, BRANDOLIS, ELEMENT, GstElement)

struct _BrandolisElement {
    GstElement parent;
    GstPad* sinkpad;
    GstPad* srcpad;

    // Properties, under the object lock.
    gchar* module;
    gchar* settings;
    gboolean settingsChanged;

    // Everything the streaming thread works with; made when the element
    // starts (READY to PAUSED) and gone when it stops.
    brandolis::gst::Stream* stream;
};

G_END_DECLS

namespace brandolis::gst {

// Sets up the pads' handlers (element_streaming.cpp).
void initPads(BrandolisElement* self);

// Made on the way to PAUSED: loads the module, or posts an element error and
// returns false. Released on the way back to READY.
bool startStream(BrandolisElement* self);
void stopStream(BrandolisElement* self);

// The property's value now, under the object lock.
std::string moduleProperty(BrandolisElement* self);

// The default of the module property: the module of the same build or
// installation as this plugin file; empty when there is none.
const std::string& defaultModule();

}  // namespace brandolis::gst
