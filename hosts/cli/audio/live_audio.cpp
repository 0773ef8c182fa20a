// SPDX-License-Identifier: MIT
// Keeping a live window's sound: opening SDL's devices, noticing their loss,
// coming back after the device or the whole server returns, and moving a
// capture of what plays to the monitor of each new default output.
#include "hosts/cli/audio/live_audio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "hosts/cli/audio/capture_choice.h"
#include "hosts/cli/quiet_stderr.h"
#include "hosts/common/host_error.h"
#include "hosts/common/level_tuning.h"

namespace brandolis::host {

namespace {

// How long startup waits for the watch's first look at the server.
constexpr auto kFirstLookWait = std::chrono::milliseconds(300);

// What the ring keeps besides the delay: the analysis window and room for
// the audio thread to write ahead of the frame that reads.
constexpr int32_t kCaptureRingFrames = 8192;

uint64_t steadyNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void SDLCALL playbackCallback(void* user, Uint8* stream, int bytes) {
    auto* feed = static_cast<PlaybackFeed*>(user);
    const int frameBytes = static_cast<int>(sizeof(float)) * feed->clip->channels;
    fillPlayback(*feed, reinterpret_cast<float*>(stream), bytes / frameBytes);
    feed->filledAt.store(steadyNs());
}

void SDLCALL captureCallback(void* user, Uint8* stream, int bytes) {
    auto* feed = static_cast<CaptureFeed*>(user);
    const int frameBytes = static_cast<int>(sizeof(float)) * feed->deviceChannels;
    feed->push(reinterpret_cast<const float*>(stream), bytes / frameBytes);
}

// What to add when no device opens: the likely reason, if we know it.
std::string whyNoDevice(const AudioDriver& driver) {
    return driver.soundServerFound ? "" : " (no sound server answered: neither PulseAudio nor PipeWire is running)";
}

bool openPlayback(LiveAudio& live) {
    SDL_AudioSpec want{};
    want.freq = live.clip->sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(live.clip->channels);
    want.samples = 1024;
    want.callback = playbackCallback;
    want.userdata = &live.playback;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = 0;
    {
        QuietStderr quiet;
        id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (id == 0) return false;
    live.id = id;
    live.have = have;
    live.openedName = defaultDeviceName(false);
    live.name = shownDeviceName(live.openedName);
    return true;
}

// Opens device (none: the default input) in place of the device open now,
// which is paused and closed off the picture's path; false, with the old
// device kept, when it cannot be had.
bool openCapture(LiveAudio& live, const std::optional<std::string>& device) {
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = captureCallback;
    want.userdata = &live.capture;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = 0;
    {
        QuietStderr quiet;
        id = SDL_OpenAudioDevice(device ? device->c_str() : nullptr, 1, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    }
    if (id == 0) return false;
    // Paused, the old device's callback is done with the ring and never runs again.
    if (live.id != 0) {
        SDL_PauseAudioDevice(live.id, 1);
        live.closer->close(live.id);
    }
    live.id = id;
    live.have = have;
    live.lost = false;
    live.openedName = device ? *device : defaultDeviceName(true);
    live.name = shownDeviceName(live.openedName);
    const int64_t delay = std::max<int64_t>(0, delayFrames(have.freq, live.delayMs));
    live.capture.reset(have.channels, kCaptureRingFrames + static_cast<int32_t>(delay));
    SDL_PauseAudioDevice(id, live.paused ? 1 : 0);
    return true;
}

// The SDL name of the device a capture should be on now; none when it cannot
// be had yet (or, without a name and without following, the default input).
std::optional<std::string> captureTarget(const LiveAudio& live, bool& available) {
    available = true;
    if (live.followDefault && live.watch) {
        if (!live.server.connected || !live.server.defaultMonitor) {
            available = false;
            return std::nullopt;
        }
        auto listed = findDevice(captureDevices().names, *live.server.defaultMonitor);
        available = listed.has_value();
        return listed;
    }
    if (!live.captureName) return std::nullopt;
    auto listed = findDevice(captureDevices().names, *live.captureName);
    available = listed.has_value();
    return listed;
}

// Whether the server has the device a capture is waiting for, by the watch's
// latest look.
bool serverHasCaptureTarget(const LiveAudio& live) {
    if (!live.watch || !live.server.connected) return false;
    if (live.followDefault) return live.server.defaultMonitor.has_value();
    if (!live.captureName) return false;
    std::vector<std::string> descriptions;
    for (const ServerSource& source : live.server.sources) descriptions.push_back(source.description);
    return findDevice(descriptions, *live.captureName).has_value();
}

void takeServerState(LiveAudio& live, bool& changed) {
    changed = false;
    if (!live.watch) return;
    const uint64_t generation = serverGeneration(*live.watch);
    if (generation == live.watchGeneration) return;
    live.watchGeneration = generation;
    live.server = serverState(*live.watch);
    changed = true;
}

// The lost device once more, or its replacement; true when sound is back.
bool reconnect(LiveAudio& live) {
    if (live.watch) {
        if (!live.server.connected) return false;  // nothing to find until the server is back
        if (live.server.connections != live.serverConnections) {
            // SDL's driver still talks to the server that went away. Its
            // restart closes every device itself, so none may be left to the closer.
            live.closer->waitForAll();
            if (live.id != 0) SDL_CloseAudioDevice(live.id);
            live.id = 0;
            if (!restartAudio(live.driver)) return false;
            live.serverConnections = live.server.connections;
        }
    }
    if (live.clip) {
        const int64_t position = heardPosition(live);
        if (live.id != 0) SDL_CloseAudioDevice(live.id);
        live.id = 0;
        if (!openPlayback(live)) return false;
        // The clip goes on from where the clock has brought it.
        live.playback.filledAt.store(0);
        live.playback.position.store(position + live.have.samples / 2);
        live.lost = false;
        SDL_PauseAudioDevice(live.id, live.paused ? 1 : 0);
        std::fprintf(stderr, "brandolis: the sound is back, on %s\n", live.name.c_str());
        return true;
    }
    bool available = false;
    const std::optional<std::string> target = captureTarget(live, available);
    if (!available) {
        // SDL's driver lists the server's devices as it starts and hears of
        // new ones only from a moment later, so a device the server makes
        // in between (as a restarted server makes its own) is never listed.
        // When the server has it, the next attempt starts SDL's driver again.
        if (serverHasCaptureTarget(live)) live.serverConnections = 0;
        return false;
    }
    if (!openCapture(live, target)) return false;
    std::fprintf(stderr, "brandolis: listening again to %s\n", live.name.c_str());
    return true;
}

}  // namespace

void watchSoundServer(LiveAudio& live) {
    if (live.driver.name != "pulseaudio") return;
    live.watch = startServerWatch();
    if (!live.watch) return;
    const auto until = std::chrono::steady_clock::now() + kFirstLookWait;
    // The first look is published after the connection, once the sources are listed.
    while (serverGeneration(*live.watch) < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bool changed = false;
    takeServerState(live, changed);
    live.serverConnections = std::max<uint64_t>(1, live.server.connections);
}

CaptureDevices liveCaptureDevices(const LiveAudio& live) {
    CaptureDevices devices = captureDevices();
    for (const ServerSource& source : live.server.sources)
        devices.ownNames.emplace_back(source.name, source.description);
    return devices;
}

void startLiveAudio(LiveAudio& live) {
    if (live.clip) {
        live.playback.clip = live.clip;
        if (!openPlayback(live))
            throw HostFailure(std::string("cannot open the audio output: ") + SDL_GetError() +
                              whyNoDevice(live.driver));
        SDL_PauseAudioDevice(live.id, live.paused ? 1 : 0);
        return;
    }
    if (!openCapture(live, live.captureName))
        throw HostFailure(std::string("cannot open the capture device: ") + SDL_GetError() + whyNoDevice(live.driver));
    std::fprintf(stderr, "brandolis: listening to %s\n", live.name.c_str());
}

bool takeAudioEvent(LiveAudio& live, const SDL_Event& event) {
    if (event.type == SDL_AUDIODEVICEREMOVED && event.adevice.which == live.id && !live.lost) {
        if (live.clip) live.positionAtLoss = heardPosition(live);
        live.lost = true;
        live.lostAt = SDL_GetTicks64();
        live.nextAttempt = live.lostAt + kReconnectIntervalMs;
        const char* then = live.clip            ? "the picture goes on without sound until it is back"
                           : live.followDefault ? "waiting for it or for another default output (q quits)"
                                                : "waiting for it to come back (q quits)";
        std::fprintf(stderr, "brandolis: audio device lost: %s; %s\n", live.name.c_str(), then);
        return true;
    }
    // A device that reappears while the server stayed: SDL says so at once.
    if (event.type == SDL_AUDIODEVICEADDED && event.adevice.iscapture && live.lost && !live.clip) {
        live.nextAttempt = 0;
        return false;
    }
    return false;
}

bool tendLiveAudio(LiveAudio& live, Uint64 nowMs) {
    bool serverChanged = false;
    takeServerState(live, serverChanged);
    if (live.lost) {
        if (nowMs < live.nextAttempt && !serverChanged) return false;
        live.nextAttempt = nowMs + kReconnectIntervalMs;
        return reconnect(live);
    }
    if (live.clip || !live.followDefault || !live.watch) return false;
    // Following the default output: a change, or a move that failed before.
    if (!serverChanged && nowMs < live.nextAttempt) return false;
    live.nextAttempt = UINT64_MAX;
    bool available = false;
    const std::optional<std::string> target = captureTarget(live, available);
    if (!available || !target || *target == live.openedName) return false;
    if (!openCapture(live, target)) {
        live.nextAttempt = nowMs + kReconnectIntervalMs;
        return false;
    }
    std::fprintf(stderr, "brandolis: the default output changed; listening to %s\n", live.name.c_str());
    return true;
}

void pauseLiveAudio(LiveAudio& live, bool paused) {
    live.paused = paused;
    if (live.id != 0 && !live.lost) SDL_PauseAudioDevice(live.id, paused ? 1 : 0);
}

int64_t heardPosition(const LiveAudio& live) {
    if (live.lost)
        return live.positionAtLoss +
               static_cast<int64_t>(SDL_GetTicks64() - live.lostAt) * live.clip->sampleRate / 1000;
    // A fill hands the device its next buffer as the one before runs out: the
    // buffer's first frame is heard then, and its last a buffer's time later.
    const uint64_t filledAt = live.playback.filledAt.load();
    const int64_t position = live.playback.position.load();
    const int64_t buffer = live.have.samples;
    if (filledAt == 0) return position - buffer / 2;
    const uint64_t now = steadyNs();
    const int64_t since = now > filledAt ? static_cast<int64_t>((now - filledAt) * live.have.freq / 1000000000) : 0;
    return position - buffer + std::min(since, buffer);
}

bool clipFinished(const LiveAudio& live) {
    if (live.clip->loops) return false;
    return live.lost ? heardPosition(live) >= live.clip->frameCount() : live.playback.finished();
}

void liveLevels(LiveAudio& live, SpectrumAnalyser& analyser, Levels& first, Levels& second) {
    if (live.clip) {
        const int64_t end = heardPosition(live) - delayFrames(live.clip->sampleRate, live.delayMs);
        analyser.clipLevels(*live.clip, end - kAnalysisWindow / 2, first, second);
        return;
    }
    if (live.lost) {
        first = {};
        second = {};
        return;
    }
    const int64_t skip = std::max<int64_t>(0, delayFrames(live.have.freq, live.delayMs));
    // Both channels from the same moment: the device waits for the two short analyses.
    SDL_LockAudioDevice(live.id);
    analyser.windowLevels(
        live.capture.channels,
        [&](int32_t channel, float* out) { live.capture.copyLatest(channel, kAnalysisWindow, out, skip); }, first,
        second);
    SDL_UnlockAudioDevice(live.id);
}

void closeLiveAudio(LiveAudio& live) {
    // One close after another, as SDL's driver had them before.
    live.closer->close(live.id);
    live.id = 0;
    live.closer->waitForAll();
}

}  // namespace brandolis::host
