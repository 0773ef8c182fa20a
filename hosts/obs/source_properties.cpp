// SPDX-License-Identifier: MIT
// The source's settings: their keys and defaults, what the properties show,
// and the configuration read from them.
#include <obs-module.h>

#include <algorithm>
#include <string>

#include "hosts/common/area_scale.h"
#include "hosts/common/picture_limits.h"
#include "hosts/obs/fire_source.h"

namespace brandolis::obs {

namespace {

// Turns the settings OBS stores for a source into a SourceConfig, and builds the property page
// that edits them. The defaults, the reader, the page and its visibility callbacks are tied
// together by the setting keys and by the mode strings below, so a key changed in one place must
// change in the others. Numbers are clamped again when read, because stored settings need not have
// come through the page's own limits. The page copies the source's errors and audio name out under
// two separate mutexes, which it never holds together.
constexpr const char* kFire = "fire";
constexpr const char* kColour = "colour";
constexpr const char* kFile = "file";
constexpr const char* kGlow = "glow";
constexpr const char* kSolid = "solid";

// OBS keeps a colour as 0xAABBGGRR.
host::Colour colourFromObs(long long value) {
    // The cast keeps the low 32 bits and the alpha is then dropped: 0xFF0040FF gives red 255,
    // green 64, blue 0.
    const auto v = static_cast<uint32_t>(value);
    return {v & 0xFFu, (v >> 8) & 0xFFu, (v >> 16) & 0xFFu};
}

// Run by obs_enum_sources for each source. Returning false would end the enumeration, so a skipped
// candidate returns true as well. The fire's own source is skipped so that it cannot be picked as
// its own input.
bool listAudioSource(void* param, obs_source_t* candidate) {
    auto* context = static_cast<std::pair<obs_property_t*, FireSource*>*>(param);
    if (candidate == context->second->self) return true;
    if ((obs_source_get_output_flags(candidate) & OBS_SOURCE_AUDIO) == 0) return true;
    const char* name = obs_source_get_name(candidate);
    if (name != nullptr) obs_property_list_add_string(context->first, name, name);
    return true;
}

// The properties of the chosen colour mode only.
bool colourModeChanged(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    const std::string mode = obs_data_get_string(settings, "colour_mode");
    obs_property_set_visible(obs_properties_get(props, "colour"), mode == kColour);
    obs_property_set_visible(obs_properties_get(props, "settings_file"), mode == kFile);
    // True has OBS refresh the page, without which the changed visibility would not show.
    return true;
}

// The flames lie over something only with the transparent background.
bool transparentChanged(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    obs_property_set_visible(obs_properties_get(props, "flames"), obs_data_get_bool(settings, "transparent"));
    return true;
}

// Compares the stored values, not the texts shown, so the fixed channel choices are found by their
// setting whatever the language.
bool nameListed(obs_property_t* list, const std::string& name) {
    const size_t count = obs_property_list_item_count(list);
    for (size_t i = 0; i < count; ++i)
        if (name == obs_property_list_item_string(list, i)) return true;
    return false;
}

}  // namespace

void sourceDefaults(obs_data_t* settings) {
    obs_video_info video{};
    // Fails while OBS has no video set up; the size then falls back to 1920 by 1080.
    const bool haveVideo = obs_get_video_info(&video);
    obs_data_set_default_string(settings, "audio_source", kDefaultAudioSource);
    obs_data_set_default_int(settings, "width", haveVideo ? video.base_width : 1920);
    obs_data_set_default_int(settings, "height", haveVideo ? video.base_height : 1080);
    obs_data_set_default_int(settings, "scale", 0);
    obs_data_set_default_string(settings, "colour_mode", kFire);
    obs_data_set_default_int(settings, "colour", 0xFF0040FF);
    obs_data_set_default_string(settings, "settings_file", "");
    obs_data_set_default_bool(settings, "transparent", true);
    obs_data_set_default_string(settings, "flames", kGlow);
    obs_data_set_default_string(settings, "module_path", "");
}

SourceConfig configFrom(obs_data_t* settings) {
    SourceConfig config;
    config.audioSource = obs_data_get_string(settings, "audio_source");
    config.modulePath = obs_data_get_string(settings, "module_path");
    // Clamped as long long before the narrowing cast, so an oversized value becomes kMaxSide
    // rather than wrapping round, and 0 or less becomes 1.
    config.picture.width =
        static_cast<int32_t>(std::clamp<long long>(obs_data_get_int(settings, "width"), 1, host::kMaxSide));
    config.picture.height =
        static_cast<int32_t>(std::clamp<long long>(obs_data_get_int(settings, "height"), 1, host::kMaxSide));
    // Unlike the sides, 0 is kept here, as it asks for the automatic scale; negative values end up
    // there too.
    config.scale = static_cast<int32_t>(std::clamp<long long>(obs_data_get_int(settings, "scale"), 0, host::kMaxScale));
    // A mode that matches neither branch leaves the default, Kind::Fire, and the picked colour and
    // file are then not read.
    const std::string mode = obs_data_get_string(settings, "colour_mode");
    if (mode == kColour) {
        config.colours.kind = ColourChoice::Kind::Colour;
        config.colours.colour = colourFromObs(obs_data_get_int(settings, "colour"));
        // 0,0,0 would stand for the fire's own colours: black asks for the
        // darkest colour there is instead.
        if (config.colours.colour.red == 0 && config.colours.colour.green == 0 && config.colours.colour.blue == 0)
            config.colours.colour.red = 1;
    } else if (mode == kFile) {
        config.colours.kind = ColourChoice::Kind::File;
        config.colours.file = obs_data_get_string(settings, "settings_file");
    }
    // The flames setting counts only with a transparent background, and any value but kSolid gives
    // Glow. The std::string makes this a comparison of text, not of pointers.
    if (!obs_data_get_bool(settings, "transparent"))
        config.alpha = Alpha::Opaque;
    else
        config.alpha = std::string(obs_data_get_string(settings, "flames")) == kSolid ? Alpha::Solid : Alpha::Glow;
    return config;
}

// Builds a new page on each call, so the error and the audio sources listed are those of that
// moment. OBS takes ownership of the returned properties and destroys them.
obs_properties_t* sourceProperties(void* data) {
    auto& source = *static_cast<FireSource*>(data);
    obs_properties_t* props = obs_properties_create();

    std::string problem;
    {
        // The text is copied so that the lock is released before OBS is called again. A module
        // error hides a colour error.
        std::lock_guard lock(source.fireMutex);
        problem = !source.moduleError.empty() ? source.moduleError : source.colourError;
    }
    if (!problem.empty()) {
        obs_property_t* error = obs_properties_add_text(props, "error", problem.c_str(), OBS_TEXT_INFO);
        obs_property_text_set_info_type(error, OBS_TEXT_INFO_ERROR);
    }

    obs_property_t* audio = obs_properties_add_list(props, "audio_source", obs_module_text("AudioSource"),
                                                    OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    for (const ChannelChoice& choice : kChannelChoices)
        obs_property_list_add_string(audio, obs_module_text(choice.text), choice.setting);
    // A local is enough for the callback's context, because obs_enum_sources makes all its calls
    // before it returns.
    std::pair<obs_property_t*, FireSource*> context{audio, &source};
    obs_enum_sources(listAudioSource, &context);
    std::string chosen;
    {
        // Taken only after the enumeration has ended, so bindMutex is not held while OBS walks its
        // sources.
        std::lock_guard lock(source.bindMutex);
        chosen = source.audioName;
    }
    // The chosen source stays on the list while it is missing, so the choice
    // is not lost by opening the properties.
    if (!chosen.empty() && !nameListed(audio, chosen)) {
        // Only the label carries the note; the value stays the bare name, so the setting still
        // matches when the source comes back.
        const std::string missing = chosen + " " + obs_module_text("NotPresent");
        obs_property_list_add_string(audio, missing.c_str(), chosen.c_str());
    }

    obs_properties_add_int(props, "width", obs_module_text("Width"), 1, host::kMaxSide, 1);
    obs_properties_add_int(props, "height", obs_module_text("Height"), 1, host::kMaxSide, 1);
    obs_property_t* scale =
        obs_properties_add_list(props, "scale", obs_module_text("Scale"), OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    obs_property_list_add_int(scale, obs_module_text("ScaleAutomatic"), 0);
    // Each entry stores the divisor itself, so "1/4" stores 4, and the list covers just the range
    // configFrom accepts.
    for (int32_t s = 1; s <= host::kMaxScale; ++s)
        obs_property_list_add_int(scale, ("1/" + std::to_string(s)).c_str(), s);

    obs_property_t* mode = obs_properties_add_list(props, "colour_mode", obs_module_text("ColourMode"),
                                                   OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    obs_property_list_add_string(mode, obs_module_text("ColourFire"), kFire);
    obs_property_list_add_string(mode, obs_module_text("ColourPicked"), kColour);
    obs_property_list_add_string(mode, obs_module_text("ColourFile"), kFile);
    // OBS also runs these callbacks when it applies the stored settings to a new page, so the
    // right fields are shown from the start.
    obs_property_set_modified_callback(mode, colourModeChanged);
    obs_properties_add_color(props, "colour", obs_module_text("Colour"));
    obs_properties_add_path(props, "settings_file", obs_module_text("SettingsFile"), OBS_PATH_FILE,
                            "Settings (*.ini);;All files (*)", nullptr);
    obs_property_t* transparent = obs_properties_add_bool(props, "transparent", obs_module_text("Transparent"));
    obs_property_set_modified_callback(transparent, transparentChanged);
    obs_property_t* flames = obs_properties_add_list(props, "flames", obs_module_text("Flames"), OBS_COMBO_TYPE_LIST,
                                                     OBS_COMBO_FORMAT_STRING);
    obs_property_list_add_string(flames, obs_module_text("FlamesGlow"), kGlow);
    obs_property_list_add_string(flames, obs_module_text("FlamesSolid"), kSolid);
    obs_properties_add_path(props, "module_path", obs_module_text("ModulePath"), OBS_PATH_FILE,
                            "Modules (*.so);;All files (*)", nullptr);
    return props;
}

}  // namespace brandolis::obs
