// SPDX-License-Identifier: MIT
// The source's life: created from its settings, changed by update, one
// drawFrame per video frame on OBS's clock, shown through a texture.
#include "hosts/obs/fire_source.h"

#include <exception>

#include "hosts/common/settings_copy.h"

namespace brandolis::obs {

namespace {

// Every frame drawn is announced on the source's own signal handler, with
// the picture as shown (0xAARRGGBB, width words a row), the levels the module
// got and where their window lay, for tools and tests that watch the fire.
constexpr const char* kFrameSignal =
    "void frame_drawn(ptr source, int frame, int time, ptr picture, int width, int height, ptr first_levels, "
    "ptr second_levels, int centre, int run_stamp, bool complete, bool early, int channels)";

// Under fireMutex: has the fire load its colours, and tells OBS's log why
// they cannot be used, or each value the module corrected in its copy of the
// user's file.
void applyColours(FireSource& source, const ColourChoice& colours) {
    const host::CopyLoad loaded = source.fire->applyColours(colours);
    source.colourError = loaded.why;
    const char* name = obs_source_get_name(source.self);
    if (!loaded.why.empty()) blog(LOG_WARNING, "[brandolis] source '%s': %s", name, loaded.why.c_str());
    for (const std::string& correction : loaded.corrections)
        blog(LOG_WARNING, "[brandolis] source '%s': %s", name,
             host::correctionWarning(colours.file, correction).c_str());
}

// Under fireMutex: the module the configuration asks for, loaded anew when
// its path changed or it failed before, and its colours.
void applyConfig(FireSource& source, const SourceConfig& wanted) {
    const std::string path = wanted.modulePath.empty() ? defaultModule() : wanted.modulePath;
    const bool reload = !source.fire || source.fire->path() != path;
    if (reload) {
        source.fire.reset();
        source.moduleError.clear();
        try {
            if (path.empty()) throw std::runtime_error("the Brandolis module installed with this plugin is missing");
            source.fire = std::make_unique<SourceFire>(path);
        } catch (const std::exception& error) {
            source.moduleError = error.what();
            blog(LOG_ERROR, "[brandolis] source '%s': %s", obs_source_get_name(source.self), error.what());
        }
    }
    if (source.fire && (reload || !(wanted.colours == source.config.colours) || !source.colourError.empty()))
        applyColours(source, wanted.colours);
    source.config = wanted;
    source.width = static_cast<uint32_t>(wanted.picture.width);
    source.height = static_cast<uint32_t>(wanted.picture.height);
}

const char* sourceName(void*) { return obs_module_text("BrandolisFire"); }

// The pointer returned here is what OBS passes as data to the other callbacks; destroy deletes it.
void* create(obs_data_t* settings, obs_source_t* self) {
    auto* source = new FireSource;
    source->self = self;
    signal_handler_add(obs_source_get_signal_handler(self), kFrameSignal);
    const SourceConfig config = configFrom(settings);
    {
        std::lock_guard lock(source->fireMutex);
        applyConfig(*source, config);
    }
    // Connected before the lookup by name: an audio source created between the two steps is then
    // caught by its signal. If both find it, attach ignores the second.
    startFollowing(*source);
    followAudioSource(*source, config.audioSource);
    return source;
}

// Following stops first, so that the signal handlers and the audio callback are disconnected from
// this object before it is deleted.
void destroy(void* data) {
    auto* source = static_cast<FireSource*>(data);
    stopFollowing(*source);
    if (source->texture != nullptr) {
        // Unlike render, destroy is not called inside the graphics context, which the texture
        // calls require.
        obs_enter_graphics();
        gs_texture_destroy(source->texture);
        obs_leave_graphics();
    }
    delete source;
}

void update(void* data, obs_data_t* settings) {
    auto& source = *static_cast<FireSource*>(data);
    const SourceConfig config = configFrom(settings);
    {
        // fireMutex keeps the module from being replaced while tick draws with it. It is released
        // before followAudioSource, which takes bindMutex and looks into OBS's list of sources.
        std::lock_guard lock(source.fireMutex);
        applyConfig(source, config);
    }
    followAudioSource(source, config.audioSource);
}

// Called by tick with fireMutex held. The handlers run before signal_handler_signal returns, and
// the pointers are good only for that long, as the next tick writes over the picture. Names and
// types must match kFrameSignal.
void announce(FireSource& source, uint64_t time, const host::Levels& first, const host::Levels& second) {
    uint8_t stack[1024];
    calldata_t data;
    // A fixed buffer spares an allocation per frame, but it cannot grow: parameters added here
    // have to fit in it.
    calldata_init_fixed(&data, stack, sizeof stack);
    calldata_set_ptr(&data, "source", source.self);
    calldata_set_int(&data, "frame", source.frames);
    calldata_set_int(&data, "time", static_cast<long long>(time));
    calldata_set_ptr(&data, "picture", source.shown.data());
    calldata_set_int(&data, "width", source.shownArea.width);
    calldata_set_int(&data, "height", source.shownArea.height);
    calldata_set_ptr(&data, "first_levels", const_cast<uint8_t*>(first.data()));
    calldata_set_ptr(&data, "second_levels", const_cast<uint8_t*>(second.data()));
    calldata_set_int(&data, "centre", source.window.centre);
    calldata_set_int(&data, "run_stamp", static_cast<long long>(source.window.runStamp));
    calldata_set_bool(&data, "complete", source.window.complete);
    calldata_set_bool(&data, "early", source.window.early);
    calldata_set_int(&data, "channels", source.window.channels);
    signal_handler_signal(obs_source_get_signal_handler(source.self), "frame_drawn", &data);
}

// Once per video frame: the frame whose moment is OBS's current video time.
void tick(void* data, float) {
    auto& source = *static_cast<FireSource*>(data);
    const uint64_t time = obs_get_video_frame_time();
    tellWaiting(source);
    std::lock_guard lock(source.fireMutex);
    if (!source.fire) return;
    // A change to the settings file in use shows from this frame on.
    if (source.config.colours.kind == ColourChoice::Kind::File && source.fire->settingsFileChanged())
        applyColours(source, source.config.colours);
    source.ring.window(time, source.window);
    host::Levels first{};
    host::Levels second{};
    if (source.window.channels > 0) {
        source.analyser.windowLevels(
            2,
            [&](int32_t channel, float* out) {
                std::copy(source.window.samples[channel], source.window.samples[channel] + host::kAnalysisWindow, out);
            },
            first, second);
    }
    const host::AreaSize area = sourceArea(source.config.picture, source.config.scale);
    const std::vector<uint32_t>& picture = source.fire->draw(first, second, area.width, area.height);
    source.shown.resize(picture.size());  // allocates only when the size grows
    copyWithAlpha(picture.data(), source.shown.data(), static_cast<int64_t>(picture.size()), source.config.alpha);
    source.shownArea = area;
    source.shownIsNew = true;
    announce(source, time, first, second);
    ++source.frames;
}

void render(void* data, gs_effect_t*) {
    auto& source = *static_cast<FireSource*>(data);
    {
        std::lock_guard lock(source.fireMutex);
        if (!source.fire) return;
        if (source.shownIsNew) {
            if (source.texture == nullptr || source.textureArea.width != source.shownArea.width ||
                source.textureArea.height != source.shownArea.height) {
                if (source.texture != nullptr) gs_texture_destroy(source.texture);
                source.texture =
                    gs_texture_create(static_cast<uint32_t>(source.shownArea.width),
                                      static_cast<uint32_t>(source.shownArea.height), GS_BGRA, 1, nullptr, GS_DYNAMIC);
                source.textureArea = source.shownArea;
            }
            if (source.texture != nullptr)
                gs_texture_set_image(source.texture, reinterpret_cast<const uint8_t*>(source.shown.data()),
                                     static_cast<uint32_t>(source.shownArea.width) * 4, false);
            source.shownIsNew = false;
        }
    }
    if (source.texture == nullptr) return;
    gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), source.texture);
    // The colours are premultiplied by their alpha: the fire adds its light
    // to what is below and lets it through where it is dark.
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
    while (gs_effect_loop(effect, "Draw")) gs_draw_sprite(source.texture, 0, source.width, source.height);
    gs_blend_state_pop();
}

// The configured picture size, not the texture's: render stretches the drawn area to it, so the
// scale setting does not move the source's edges in the scene.
uint32_t width(void* data) { return static_cast<FireSource*>(data)->width; }
uint32_t height(void* data) { return static_cast<FireSource*>(data)->height; }

}  // namespace

obs_source_info fireSourceInfo() {
    obs_source_info info{};
    info.id = kSourceId;
    info.type = OBS_SOURCE_TYPE_INPUT;
    // Custom drawing, because render chooses the effect and runs its loop itself. There is no
    // audio flag: the source listens to another's audio and puts out none.
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
    info.get_name = sourceName;
    info.create = create;
    info.destroy = destroy;
    info.update = update;
    info.get_defaults = sourceDefaults;
    info.get_properties = sourceProperties;
    info.video_tick = tick;
    info.video_render = render;
    info.get_width = width;
    info.get_height = height;
    info.icon_type = OBS_ICON_TYPE_CUSTOM;
    return info;
}

}  // namespace brandolis::obs
