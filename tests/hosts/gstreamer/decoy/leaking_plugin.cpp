// SPDX-License-Identifier: MIT
// A plugin the element's tests must never load: it loses a block as it
// loads, which the leak checker reports, and names itself in the registry.
// The hermetic-registry check puts it where a machine's own plugins live.
#include <gst/gst.h>

#define PACKAGE "brandolis-tests"

namespace {

// Where the lost block's address is dropped, out of the optimiser's reach.
char* volatile lost = nullptr;

void initDecoyClass(gpointer klass, gpointer) {
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Decoy", "Testing",
                                          "An element the tests must never see", "Brandolis tests");
}

GType decoyType() {
    static GType type = g_type_register_static_simple(GST_TYPE_ELEMENT, "GstBrandolisDecoy", sizeof(GstElementClass),
                                                      initDecoyClass, sizeof(GstElement), nullptr, GTypeFlags{});
    return type;
}

gboolean registerDecoy(GstPlugin* plugin) {
    // Lost on purpose, like the blocks some desktop plugins keep as they load.
    lost = g_strdup_printf("a block the decoy plugin loses at load %p", static_cast<void*>(plugin));
    lost = nullptr;
    return gst_element_register(plugin, "brandolisdecoy", GST_RANK_PRIMARY + 100, decoyType());
}

}  // namespace

extern "C" {
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, brandolisdecoy, "A plugin the tests must not load",
                  registerDecoy, "0", "MIT/X11", "Brandolis tests", "https://invalid.example/")
}
