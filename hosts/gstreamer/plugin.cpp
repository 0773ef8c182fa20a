// The plugin GStreamer loads: it registers the one element, `brandolis`.
#include <gst/gst.h>

#include "hosts/gstreamer/element.h"

#define PACKAGE "brandolis"

namespace {

gboolean registerElements(GstPlugin* plugin) {
    return gst_element_register(plugin, "brandolis", GST_RANK_NONE, BRANDOLIS_TYPE_ELEMENT);
}

}  // namespace

extern "C" {
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, brandolis,
                  "An audio-reactive fire drawn by the Brandolis module", registerElements, BRANDOLIS_VERSION,
                  "MIT/X11", "Brandolis", "the Brandolis project")
}
