// SPDX-License-Identifier: MIT
// The element's type: its pads, its properties and its states.
#include "hosts/gstreamer/element.h"

#include <gst/audio/audio.h>

#include "hosts/common/area_scale.h"
#include "hosts/gstreamer/video_output.h"

// Registers the element with GObject and GStreamer and ties its lifetime to that of its stream.
// Class setup installs the property handlers and the two pad templates; instance setup fills in
// defaults and hands the pads to initPads. From then on the property handlers and the streaming
// code share the instance's fields under the object lock. The state change handler calls
// startStream before the pads become active and stopStream after they have stopped, so the
// streaming functions find a stream whenever they run.
GST_DEBUG_CATEGORY(gst_brandolis_debug);

// The category is initialised when the type is first registered, so it is ready before an instance
// logs to it.
G_DEFINE_TYPE_WITH_CODE(GstBrandolis, gst_brandolis, GST_TYPE_ELEMENT,
                        GST_DEBUG_CATEGORY_INIT(gst_brandolis_debug, "brandolis", 0, "Brandolis fire"))

namespace {

// GObject property ids start at 1, so PROP_0 only takes up the zero.
enum Property { PROP_0, PROP_MODULE, PROP_SETTINGS, PROP_SCALE };

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    // Up to eight channels, folded to stereo as `brandolis render` folds a
    // file; 16-bit samples too, so that a decoder's output needs no converter.
    GST_STATIC_CAPS("audio/x-raw, format = (string) { " GST_AUDIO_NE(F32) ", " GST_AUDIO_NE(
        S16) " }, "
             "layout = (string) interleaved, rate = (int) [ 1, MAX ], channels = (int) [ 1, 8 ]"));

// Applications may set properties while the streaming thread runs, so the fields change only under
// the object lock, which that thread also takes to read them.
void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
    GstBrandolis* self = GST_BRANDOLIS(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_MODULE: {
            const gchar* path = g_value_get_string(value);
            const std::string& fallback = brandolis::gst::defaultModule();
            g_free(self->module);
            // Null and empty both return to the default. With no default the field stays null,
            // moduleProperty gives an empty string and startStream refuses to start.
            self->module = g_strdup(path != nullptr && *path != '\0' ? path
                                    : fallback.empty()               ? nullptr
                                                                     : fallback.c_str());
            break;
        }
        case PROP_SETTINGS:
            g_free(self->settings);
            self->settings = g_value_dup_string(value);
            // Set even when the path is the same, which forces a reload. It is also what brings
            // back the default colours after the path is unset, since a null path has no file
            // whose change could be noticed.
            self->settingsChanged = TRUE;
            break;
        // Needs no changed flag, because the streaming code reads the scale afresh for each frame.
        case PROP_SCALE: self->scale = g_value_get_int(value); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
    GST_OBJECT_UNLOCK(self);
}

// g_value_set_string copies the text, so the caller's value stays valid after the lock is released
// and the field is replaced.
void getProperty(GObject* object, guint id, GValue* value, GParamSpec* param) {
    GstBrandolis* self = GST_BRANDOLIS(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case PROP_MODULE: g_value_set_string(value, self->module); break;
        case PROP_SETTINGS: g_value_set_string(value, self->settings); break;
        case PROP_SCALE: g_value_set_int(value, self->scale); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
    GST_OBJECT_UNLOCK(self);
}

// stopStream does nothing if the stream is already gone. The parent's finalize comes last because
// stopStream still needs the object lock.
void finalize(GObject* object) {
    GstBrandolis* self = GST_BRANDOLIS(object);
    brandolis::gst::stopStream(self);
    g_free(self->module);
    g_free(self->settings);
    G_OBJECT_CLASS(gst_brandolis_parent_class)->finalize(object);
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    GstBrandolis* self = GST_BRANDOLIS(element);
    // The module is loaded before the pads start streaming and unloaded once
    // they have stopped.
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && !brandolis::gst::startStream(self))
        return GST_STATE_CHANGE_FAILURE;
    // On the way down the parent deactivates the pads, which waits for a running chain call to
    // end. Stopping the stream before this call would delete it under that thread.
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(gst_brandolis_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) brandolis::gst::stopStream(self);
    return result;
}

}  // namespace

static void gst_brandolis_class_init(GstBrandolisClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;
    elementClass->change_state = changeState;

    const std::string& fallback = brandolis::gst::defaultModule();
    g_object_class_install_property(
        objectClass, PROP_MODULE,
        g_param_spec_string(
            "module", "Module",
            "Path of the Brandolis module that draws the fire. Each element loads a private copy of it, so every "
            "element has a fire of its own. Read when the element goes to PAUSED. The default is the brandolis.so "
            "of the same build or installation as this plugin; an empty value returns to it",
            fallback.empty() ? nullptr : fallback.c_str(),
            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY)));
    // The flag tells applications that a change is allowed while playing; applyChangedSettings
    // picks it up before the next frame.
    g_object_class_install_property(
        objectClass, PROP_SETTINGS,
        g_param_spec_string(
            "settings", "Settings file",
            "Path of a settings file with the fire's colour: a [Brandolis] section with the keys Red(0-255), "
            "Green(0-255) and Blue(0-255), each 0 to 255, all 0 for the red and orange fire; the range is part of "
            "the key's name, so a line reads Red(0-255)=40 (not Red=40). The element never writes the file: the module "
            "loads a private copy of it before the next frame, and a new copy whenever the file changes. A value "
            "the module corrects (missing or out of range) is reported as a warning naming the key and the value "
            "found, and a file that cannot be used as a warning too, the fire keeping its colours. Unset: a "
            "private file of three zeros, as brandolis render uses, so that the same audio gives the same fire",
            nullptr, static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING)));
    // For 1920x1080, scale 5 gives 384x216 = 82944 pixels, above the 76800 of 320x240, while 6
    // gives 320x180 = 57600, so 0 chooses 6.
    g_object_class_install_property(
        objectClass, PROP_SCALE,
        g_param_spec_int(
            "scale", "Scale",
            "The module draws an area of the picture's size divided by this (each side rounded down), scaled up "
            "smoothly to the picture, as brandolis render --scale does. The flames are as many of the module's rows "
            "high at any size, so a larger scale gives taller flames and less work. 0: the smallest scale that "
            "brings the area to 320x240's pixels or fewer (1 up to that size, 6 at 1920x1080), so the fire fills "
            "the picture as brandolis play shows it; 1 draws every pixel. A change applies from the next frame, "
            "as a new fire",
            0, brandolis::host::kMaxScale, 0,
            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING)));

    gst_element_class_set_static_metadata(
        elementClass, "Brandolis fire", "Visualization",
        "Draws an audio-reactive fire: one frame per 1/fps of stream time, each with the levels of the audio "
        "around its moment, through the Brandolis module",
        "The Brandolis developers");
    // initPads looks the templates up by the names "sink" and "src", so both must be registered
    // here under those names.
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    GstCaps* videoCaps = gst_static_caps_get(brandolis::gst::videoTemplateCaps());
    gst_element_class_add_pad_template(elementClass,
                                       gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, videoCaps));
    // The template holds its own reference to the caps, so the one from gst_static_caps_get is
    // released.
    gst_caps_unref(videoCaps);
}

// GObject does not apply these properties' declared defaults to a new instance, so the values here
// must match those in the class setup.
static void gst_brandolis_init(GstBrandolis* self) {
    const std::string& fallback = brandolis::gst::defaultModule();
    self->module = fallback.empty() ? nullptr : g_strdup(fallback.c_str());
    self->settings = nullptr;
    self->settingsChanged = FALSE;
    self->scale = 0;
    self->latencyRate = 0;
    // Zero would be a valid time, so "no event yet" has to be set explicitly.
    self->qosTimestamp = GST_CLOCK_TIME_NONE;
    self->qosDiff = 0;
    self->stream = nullptr;
    brandolis::gst::initPads(self);
}

namespace brandolis::gst {

// Returns a copy, since setProperty may free the field's text as soon as the lock is released.
std::string moduleProperty(GstBrandolis* self) {
    GST_OBJECT_LOCK(self);
    std::string path = self->module != nullptr ? self->module : "";
    GST_OBJECT_UNLOCK(self);
    return path;
}

}  // namespace brandolis::gst
