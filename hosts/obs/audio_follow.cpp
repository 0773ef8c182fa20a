// SPDX-License-Identifier: MIT
// Following the chosen audio source by name: bound when it exists, also when
// it is created after us, unbound when it is removed, bound again when one of
// that name comes back; a rename of the bound source carries the setting along.
#include <obs-module.h>
#include <util/platform.h>

#include <algorithm>
#include <cstddef>

#include "hosts/obs/fire_source.h"

namespace brandolis::obs {

namespace {

// The chosen source's audio as it leaves the source, before OBS's mixer: its
// volume and mute are applied here, so the fire hears what the user hears.
void captureAudio(void* param, obs_source_t* from, const audio_data* audio, bool muted) {
    auto& source = *static_cast<FireSource*>(param);
    audio_t* output = obs_get_audio();
    if (output == nullptr || audio == nullptr) return;
    const float gain = muted ? 0.0f : obs_source_get_volume(from);
    const auto channels = static_cast<int32_t>(std::min<size_t>(audio_output_get_channels(output), MAX_AV_PLANES));
    const float* planes[MAX_AV_PLANES] = {};
    for (int32_t c = 0; c < channels; ++c) planes[c] = reinterpret_cast<const float*>(audio->data[c]);
    source.ring.push(planes, channels,
                     static_cast<int32_t>(audio->frames), static_cast<int32_t>(audio_output_get_sample_rate(output)),
                     audio->timestamp, os_gettime_ns(), gain);
}

// Under bindMutex.
void attach(FireSource& source, obs_source_t* audioSource) {
    if (audioSource == source.self || source.bound != nullptr) return;
    if ((obs_source_get_output_flags(audioSource) & OBS_SOURCE_AUDIO) == 0) {
        blog(LOG_WARNING, "[brandolis] source '%s': '%s' has no audio", obs_source_get_name(source.self),
             obs_source_get_name(audioSource));
        return;
    }
    source.ring.reset();
    obs_source_add_audio_capture_callback(audioSource, captureAudio, &source);
    source.bound = audioSource;
    blog(LOG_INFO, "[brandolis] source '%s' listens to '%s'", obs_source_get_name(source.self),
         obs_source_get_name(audioSource));
}

// Under bindMutex. The source may be in the middle of being destroyed, so it
// is reached through the pointer, not a new reference.
void detach(FireSource& source) {
    if (source.bound == nullptr) return;
    obs_source_remove_audio_capture_callback(source.bound, captureAudio, &source);
    source.bound = nullptr;
    source.ring.reset();
}

void onCreate(void* param, calldata_t* data) {
    auto& source = *static_cast<FireSource*>(param);
    auto* created = static_cast<obs_source_t*>(calldata_ptr(data, "source"));
    if (created == nullptr) return;
    std::lock_guard lock(source.bindMutex);
    const char* name = obs_source_get_name(created);
    if (source.bound == nullptr && name != nullptr && source.audioName == name) attach(source, created);
}

void onGone(void* param, calldata_t* data) {
    auto& source = *static_cast<FireSource*>(param);
    auto* gone = static_cast<obs_source_t*>(calldata_ptr(data, "source"));
    std::lock_guard lock(source.bindMutex);
    if (gone != nullptr && gone == source.bound) {
        blog(LOG_INFO, "[brandolis] source '%s': '%s' is gone; waiting for it to come back",
             obs_source_get_name(source.self), source.audioName.c_str());
        detach(source);
    }
}

void onRename(void* param, calldata_t* data) {
    auto& source = *static_cast<FireSource*>(param);
    auto* renamed = static_cast<obs_source_t*>(calldata_ptr(data, "source"));
    const char* newName = calldata_string(data, "new_name");
    if (renamed == nullptr || newName == nullptr) return;
    std::lock_guard lock(source.bindMutex);
    if (renamed == source.bound) {
        source.audioName = newName;
        obs_data_t* settings = obs_source_get_settings(source.self);
        obs_data_set_string(settings, "audio_source", newName);
        obs_data_release(settings);
    } else if (source.bound == nullptr && source.audioName == newName) {
        attach(source, renamed);
    }
}

// OBS's signals about sources, and what answers each: connected and
// disconnected from the one list, so that the two cannot drift apart.
struct Followed {
    const char* signal;
    signal_callback_t answer;
};
constexpr Followed followed[] = {
    {"source_create", onCreate},
    {"source_remove", onGone},
    {"source_destroy", onGone},
    {"source_rename", onRename},
};

}  // namespace

void startFollowing(FireSource& source) {
    signal_handler_t* signals = obs_get_signal_handler();
    for (const Followed& f : followed) signal_handler_connect(signals, f.signal, f.answer, &source);
}

void stopFollowing(FireSource& source) {
    signal_handler_t* signals = obs_get_signal_handler();
    for (const Followed& f : followed) signal_handler_disconnect(signals, f.signal, f.answer, &source);
    std::lock_guard lock(source.bindMutex);
    detach(source);
}

void followAudioSource(FireSource& source, const std::string& name) {
    {
        std::lock_guard lock(source.bindMutex);
        if (name == source.audioName && source.bound != nullptr) return;
        detach(source);
        source.audioName = name;
    }
    // Looked up outside bindMutex: OBS holds its list of sources while it
    // ticks them, and a tick may update us, which takes bindMutex.
    obs_source_t* found = name.empty() ? nullptr : obs_get_source_by_name(name.c_str());
    if (found == nullptr) return;
    {
        std::lock_guard lock(source.bindMutex);
        // Unless the choice changed meanwhile, or the source came and was bound.
        if (source.audioName == name) attach(source, found);
    }
    obs_source_release(found);
}

}  // namespace brandolis::obs
