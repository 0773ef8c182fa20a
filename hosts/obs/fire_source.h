// SPDX-License-Identifier: MIT
// The "Brandolis fire" source: its state and the pieces that share it.
//
// Threads: OBS calls update and properties from its UI (or a script's)
// thread, video_tick and video_render on the video thread, and the chosen
// audio source's capture callback on whatever thread delivers its audio. The
// audio reaches the video thread only through the AudioRing; everything the
// fire draws with is under fireMutex, held by the video thread for one frame
// and by update for one change; the binding to the audio source is under
// bindMutex, which the capture callback never takes.
#pragma once

#include <obs-module.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hosts/common/audio_analysis.h"
#include "hosts/obs/audio_ring.h"
#include "hosts/obs/picture.h"
#include "hosts/obs/source_fire.h"

namespace brandolis::obs {

inline constexpr const char* kSourceId = "brandolis_fire";

// OBS's own audio sources, found by the output channel that holds them: OBS
// names them in the user's language ("Desktop Audio", "Desktop-Audio",
// "Audio del escritorio") and makes a new one when the user turns the device
// off and on again, but Desktop Audio is always channel 1 and Mic/Aux 3.
struct ChannelChoice {
    const char* setting;  // the value of the audio_source setting
    uint32_t channel;
    const char* text;    // the entry's locale key
    const char* logged;  // what OBS's log calls it
};
inline constexpr ChannelChoice kChannelChoices[] = {
    {"obs-channel:desktop-audio", 1, "DesktopAudioChannel", "Desktop Audio"},
    {"obs-channel:mic-aux", 3, "MicAuxChannel", "Mic/Aux"},
};
inline constexpr const char* kDefaultAudioSource = kChannelChoices[0].setting;

// What the settings ask for.
struct SourceConfig {
    std::string audioSource;
    std::string modulePath;  // empty: the module installed with the plugin
    host::AreaSize picture{0, 0};
    int32_t scale = 0;  // 0: automatic
    ColourChoice colours;
    Alpha alpha = Alpha::Glow;  // how the picture lies over what is below
};

struct FireSource {
    obs_source_t* self = nullptr;

    // The audio source followed, by name or by output channel.
    std::mutex bindMutex;
    std::string audioName;          // the audio_source setting
    uint32_t audioChannel = 0;      // the output channel it follows; 0: the source named audioName
    obs_source_t* bound = nullptr;  // the source whose audio we capture, or null
    bool waiting = false;           // unbound, its wait told or to be told in the log
    // Why the fire waits, for the log, and the video ticks until it is told
    // (tellWaiting); empty when there is nothing to tell.
    std::string untold;
    int32_t untoldTicks = 0;
    // OBS emptied its program channel: it is quitting or changing scene
    // collections, and the sources that go now do not go for good.
    bool programCleared = false;
    AudioRing ring;

    // The fire.
    std::mutex fireMutex;
    SourceConfig config;
    std::unique_ptr<SourceFire> fire;  // null while the module cannot be loaded
    std::string moduleError;
    std::string colourError;
    host::SpectrumAnalyser analyser;
    Window window;
    std::vector<uint32_t> shown;  // the last frame with its alpha, for the texture
    host::AreaSize shownArea{0, 0};
    bool shownIsNew = false;
    int64_t frames = 0;

    // The picture's size as OBS asks for it from any thread.
    std::atomic<uint32_t> width{0};
    std::atomic<uint32_t> height{0};

    gs_texture_t* texture = nullptr;  // video thread only
    host::AreaSize textureArea{0, 0};
};

// The source's registration.
obs_source_info fireSourceInfo();

// The module installed with this plugin.
const std::string& defaultModule();

// Following the audio source (audio_follow.cpp).
void startFollowing(FireSource& source);
void stopFollowing(FireSource& source);
void followAudioSource(FireSource& source, const std::string& name);
// Once per video tick: tells why the fire waits for its source, once the
// wait has lasted kTellAfter ticks.
void tellWaiting(FireSource& source);
inline constexpr int32_t kTellAfter = 30;

// Properties and defaults (source_properties.cpp).
void sourceDefaults(obs_data_t* settings);
obs_properties_t* sourceProperties(void* data);
// Everything the source reads of its settings is read here.
SourceConfig configFrom(obs_data_t* settings);

}  // namespace brandolis::obs
