// SPDX-License-Identifier: MIT
// The sound a live window hears, kept going while the desktop's sound changes
// under it: a clip played through SDL, or a capture device; what happens when
// the device is lost, when the sound server restarts and, for a capture of
// what plays, when the default output changes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hosts/cli/audio/audio_devices.h"
#include "hosts/cli/audio/audio_feed.h"
#include "hosts/cli/audio/live_audio_closer.h"
#include "hosts/cli/audio/sound_server_watch.h"
#include "hosts/common/audio_analysis.h"

namespace brandolis::host {

// How often a lost device is looked for again.
inline constexpr Uint64 kReconnectIntervalMs = 500;

struct LiveAudio {
    AudioDriver driver;
    ServerWatchPtr watch;            // null when the driver is not PulseAudio's or libpulse cannot run
    ServerState server;              // the watch's state as last looked at
    uint64_t watchGeneration = 0;    // ... and its generation then
    uint64_t serverConnections = 0;  // the watch's count of connections when SDL's driver last started

    const AudioClip* clip = nullptr;  // playback; else a capture
    PlaybackFeed playback;
    CaptureFeed capture;
    // The capture asked for by its SDL name; none with followDefault: the
    // default output's monitor, whatever that is now; none without it: the
    // default input.
    std::optional<std::string> captureName;
    bool followDefault = false;
    int32_t delayMs = 0;

    SDL_AudioDeviceID id = 0;
    // Closes the captures id replaced, paused the moment the new one opened,
    // on a thread of its own: a close waits for the device's thread, which
    // may be waiting for sound that does not come.
    std::unique_ptr<DeviceCloser> closer = std::make_unique<DeviceCloser>();
    SDL_AudioSpec have{};
    std::string openedName;  // the device open now, as SDL lists it
    std::string name;        // ... and as the user knows it
    bool paused = false;
    bool lost = false;
    int64_t positionAtLoss = 0;
    Uint64 lostAt = 0;
    Uint64 nextAttempt = 0;
};

// Starts the watch on the sound server when SDL's driver is PulseAudio's,
// and waits a moment for its first look, so that the capture devices can be
// chosen by the server's own names too.
void watchSoundServer(LiveAudio& live);

// The capture devices as SDL lists them, with the server's names for them.
CaptureDevices liveCaptureDevices(const LiveAudio& live);

// Opens what live asks for and starts it (unless paused): a HostFailure when
// it cannot be had. Says on stderr what a capture listens to.
void startLiveAudio(LiveAudio& live);

// Takes SDL's audio events: the device gone, a device back. True when what is
// shown of the audio changed.
bool takeAudioEvent(LiveAudio& live, const SDL_Event& event);

// Called every loop: follows the default output, and while the device is
// lost tries again every kReconnectIntervalMs, after restarting SDL's driver
// when the server itself came back. True when what is shown changed.
bool tendLiveAudio(LiveAudio& live, Uint64 nowMs);

void pauseLiveAudio(LiveAudio& live, bool paused);

// Where the clip is being heard now, in audio frames; the clock keeps it
// going while the device is lost.
int64_t heardPosition(const LiveAudio& live);

// Whether a clip that does not loop has been heard to its end.
bool clipFinished(const LiveAudio& live);

// The levels of what is heard now, the delay applied; silence while lost.
void liveLevels(LiveAudio& live, SpectrumAnalyser& analyser, Levels& first, Levels& second);

// Closes the device; for the very end, since some drivers make this wait.
void closeLiveAudio(LiveAudio& live);

}  // namespace brandolis::host
