// SPDX-License-Identifier: MIT
// Following the chosen audio source, by name or by one of OBS's output
// channels: bound when it exists, also when it is created after us (or put
// in the channel), unbound when it is removed, bound again when one of that
// name comes back (or the channel holds one again); a rename of a source
// followed by name carries the setting along.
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
    source.ring.push(planes, channels, static_cast<int32_t>(audio->frames),
                     static_cast<int32_t>(audio_output_get_sample_rate(output)), audio->timestamp, os_gettime_ns(),
                     gain);
}

// What the source follows, for the log: 'Music', or OBS's Desktop Audio
// (output channel 1).
std::string followedText(const FireSource& source) {
    if (source.audioChannel == 0) return "'" + source.audioName + "'";
    for (const ChannelChoice& choice : kChannelChoices)
        if (choice.setting == source.audioName)
            return std::string("OBS's ") + choice.logged + " (output channel " + std::to_string(choice.channel) + ")";
    return "OBS's output channel " + std::to_string(source.audioChannel);
}

// Under bindMutex. Whether a source that goes now goes for good: not while
// OBS empties its channels and removes every source (quitting, or changing
// scene collections), nor after our own source was removed.
bool goesForGood(const FireSource& source) { return !source.programCleared && !obs_source_removed(source.self); }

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
    source.waiting = false;
    source.untold.clear();  // found before its absence was told: a source made anew, or loaded after us
    if (source.audioChannel == 0)
        blog(LOG_INFO, "[brandolis] source '%s' listens to '%s'", obs_source_get_name(source.self),
             obs_source_get_name(audioSource));
    else
        blog(LOG_INFO, "[brandolis] source '%s' listens to '%s', %s", obs_source_get_name(source.self),
             obs_source_get_name(audioSource), followedText(source).c_str());
}

// Under bindMutex. The source may be in the middle of being destroyed, so it
// is reached through the pointer, not a new reference.
void detach(FireSource& source) {
    if (source.bound == nullptr) return;
    obs_source_remove_audio_capture_callback(source.bound, captureAudio, &source);
    source.bound = nullptr;
    source.ring.reset();
}

// Under bindMutex: the fire starts waiting for its source, which the log
// tells kTellAfter video ticks later, unless the source was found or OBS
// began to quit meanwhile. A quitting OBS closes its dialogs and widgets
// before it empties its channels, and a source only they held goes then, its
// end told from OBS's destruction thread, in no order with OBS's own; and
// OBS loads a scene collection's sources one by one, a fire often before the
// source it follows.
void startWaiting(FireSource& source, const std::string& why) {
    if (!source.waiting && goesForGood(source)) {
        source.untold = why;
        source.untoldTicks = kTellAfter;
    }
    source.waiting = true;
}

// Under bindMutex: the bound source went, or its channel emptied.
void lost(FireSource& source, const char* how) {
    detach(source);
    startWaiting(source, followedText(source) + " " + how + "; waiting for it to come back");
}

void onCreate(void* param, calldata_t* data) {
    auto& source = *static_cast<FireSource*>(param);
    auto* created = static_cast<obs_source_t*>(calldata_ptr(data, "source"));
    if (created == nullptr) return;
    std::lock_guard lock(source.bindMutex);
    const char* name = obs_source_get_name(created);
    if (source.audioChannel == 0 && source.bound == nullptr && name != nullptr && source.audioName == name)
        attach(source, created);
}

void onGone(void* param, calldata_t* data) {
    auto& source = *static_cast<FireSource*>(param);
    auto* gone = static_cast<obs_source_t*>(calldata_ptr(data, "source"));
    std::lock_guard lock(source.bindMutex);
    if (gone != nullptr && gone == source.bound) lost(source, "is gone");
}

void onRename(void* param, calldata_t* data) {
    auto& source = *static_cast<FireSource*>(param);
    auto* renamed = static_cast<obs_source_t*>(calldata_ptr(data, "source"));
    const char* newName = calldata_string(data, "new_name");
    if (renamed == nullptr || newName == nullptr) return;
    std::lock_guard lock(source.bindMutex);
    // A channel is followed whatever its source is called.
    if (source.audioChannel != 0) return;
    if (renamed == source.bound) {
        source.audioName = newName;
        obs_data_t* settings = obs_source_get_settings(source.self);
        obs_data_set_string(settings, "audio_source", newName);
        obs_data_release(settings);
    } else if (source.bound == nullptr && source.audioName == newName) {
        attach(source, renamed);
    }
}

// OBS holds its channels' lock while it tells of a change, so nothing here
// looks a channel up.
void onChannelChange(void* param, calldata_t* data) {
    auto& source = *static_cast<FireSource*>(param);
    const auto channel = static_cast<uint32_t>(calldata_int(data, "channel"));
    auto* now = static_cast<obs_source_t*>(calldata_ptr(data, "source"));
    auto* before = static_cast<obs_source_t*>(calldata_ptr(data, "prev_source"));
    std::lock_guard lock(source.bindMutex);
    // OBS empties its channels from 0 on before it removes every source; it
    // never leaves the program channel empty while it runs.
    if (channel == 0) source.programCleared = now == nullptr && (before != nullptr || source.programCleared);
    if (channel == 0 || channel != source.audioChannel) return;
    if (now == nullptr) {
        lost(source, "is empty");
        return;
    }
    detach(source);
    attach(source, now);
}

// OBS's signals about sources, and what answers each: connected and
// disconnected from the one list, so that the two cannot drift apart.
struct Followed {
    const char* signal;
    signal_callback_t answer;
};
constexpr Followed followed[] = {
    {"source_create", onCreate}, {"source_remove", onGone},           {"source_destroy", onGone},
    {"source_rename", onRename}, {"channel_change", onChannelChange},
};

uint32_t channelOf(const std::string& setting) {
    for (const ChannelChoice& choice : kChannelChoices)
        if (setting == choice.setting) return choice.channel;
    return 0;
}

}  // namespace

void tellWaiting(FireSource& source) {
    std::lock_guard lock(source.bindMutex);
    if (source.untold.empty() || --source.untoldTicks > 0) return;
    if (goesForGood(source))
        blog(LOG_INFO, "[brandolis] source '%s': %s", obs_source_get_name(source.self), source.untold.c_str());
    source.untold.clear();
}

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

void followAudioSource(FireSource& source, const std::string& setting) {
    const uint32_t channel = channelOf(setting);
    {
        std::lock_guard lock(source.bindMutex);
        // Unchanged, and bound or already waiting for its source to come.
        if (setting == source.audioName && (source.bound != nullptr || source.waiting)) return;
        detach(source);
        source.audioName = setting;
        source.audioChannel = channel;
        source.waiting = false;
        source.untold.clear();
    }
    // Looked up outside bindMutex: OBS holds its list of sources while it
    // ticks them, and a tick may update us, which takes bindMutex; and it
    // holds its channels while it tells of a change to one, which takes it too.
    obs_source_t* found = channel != 0      ? obs_get_output_source(channel)
                          : setting.empty() ? nullptr
                                            : obs_get_source_by_name(setting.c_str());
    {
        std::lock_guard lock(source.bindMutex);
        // Unless the choice changed meanwhile; the source may also have come
        // and been bound.
        if (source.audioName == setting) {
            if (found != nullptr) attach(source, found);
            if (source.bound == nullptr && found == nullptr && !setting.empty())
                startWaiting(source, "waiting for " + followedText(source) + ", which " +
                                         (channel != 0 ? "is empty" : "OBS does not have"));
            if (source.bound == nullptr) source.waiting = true;
        }
    }
    if (found != nullptr) obs_source_release(found);
}

}  // namespace brandolis::obs
