// SPDX-License-Identifier: MIT
// Starting SDL's audio on a driver that can see monitors, and describing what
// it finds.
#include "hosts/cli/audio/audio_devices.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "hosts/cli/quiet_stderr.h"
#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace {

// The ALSA library prints its errors itself unless given a handler of its own;
// it is loaded here (the copy SDL will load too) only to be given one that
// says nothing. Its signature, from the library's documentation: file, line,
// function, error number, then a printf format and its arguments.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaLibrary() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;  // then SDL cannot use ALSA either
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(ignoreAlsaError);
    // Kept loaded for the life of the process, so the handler stays in place.
}

bool driverBuiltIn(const char* name) {
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
        if (std::string(SDL_GetAudioDriver(i)) == name) return true;
    return false;
}

bool startDriver(const char* name) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, name);
    const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    return started;
}

std::optional<std::string> defaultName(bool capture) {
    char* name = nullptr;
    SDL_AudioSpec format;
    if (SDL_GetDefaultAudioInfo(&name, &format, capture ? 1 : 0) != 0 || name == nullptr) return std::nullopt;
    std::string copy = name;
    SDL_free(name);
    return copy;
}

}  // namespace

AudioDriver startAudio() {
    // Only SDL's PulseAudio driver reads this; it lists monitors only when asked.
    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
    silenceAlsaLibrary();
    QuietStderr quiet;
    AudioDriver driver;
    const char* named = std::getenv("SDL_AUDIODRIVER");
    if (named != nullptr && *named != '\0') {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            throw HostFailure(std::string("the audio driver SDL_AUDIODRIVER names does not start: ") + SDL_GetError());
        driver.namedByUser = true;
    } else {
        bool started = false;
        for (const char* name : {"pulseaudio", "pipewire"})
            if (!started && driverBuiltIn(name)) started = startDriver(name);
        driver.soundServerFound = started;
        if (!started && driverBuiltIn("alsa")) started = startDriver("alsa");
        if (!started && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            throw HostFailure(std::string("no audio driver starts: ") + SDL_GetError());
    }
    driver.name = SDL_GetCurrentAudioDriver();
    return driver;
}

bool restartAudio(const AudioDriver& driver) {
    QuietStderr quiet;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return startDriver(driver.name.c_str());
}

bool listsMonitors(const AudioDriver& driver) { return driver.name == "pulseaudio"; }

CaptureDevices captureDevices() {
    QuietStderr quiet;
    CaptureDevices devices;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) devices.names.emplace_back(name);
    devices.defaultOutput = defaultName(false);
    devices.defaultInput = defaultName(true);
    return devices;
}

std::string defaultDeviceName(bool capture) {
    QuietStderr quiet;
    return defaultName(capture).value_or(capture ? "default input" : "default output");
}

void printDeviceList(const AudioDriver& driver) {
    std::printf("audio driver: %s", driver.name.c_str());
    if (!driver.soundServerFound)
        std::printf(" (no sound server answered: neither PulseAudio nor PipeWire is running for this user)");
    std::printf("\n");
    if (!listsMonitors(driver))
        std::printf(
            "  this driver lists no monitors of outputs; with PulseAudio or pipewire-pulse running, "
            "SDL_AUDIODRIVER=pulseaudio does\n");

    std::vector<std::string> outputs;
    {
        QuietStderr quiet;
        const int count = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < count; ++i)
            if (const char* name = SDL_GetAudioDeviceName(i, 0)) outputs.emplace_back(name);
    }
    const CaptureDevices capture = captureDevices();
    const auto monitor = defaultOutputMonitor(capture);

    std::printf("playback devices:\n");
    if (outputs.empty()) std::printf("  (none found)\n");
    for (const std::string& name : outputs)
        std::printf("  %s%s\n", name.c_str(), name == capture.defaultOutput ? "  [default output]" : "");
    if (!outputs.empty() && !capture.defaultOutput) std::printf("  (the driver names no default output)\n");

    std::printf("capture devices%s:\n", listsMonitors(driver) ? ", monitors included" : "");
    if (capture.names.empty()) std::printf("  (none found)\n");
    for (const std::string& name : capture.names) {
        std::string marks;
        if (name == capture.defaultInput) marks += "  [default input]";
        if (name == monitor) marks += "  [monitor of the default output: --capture with no name takes it]";
        std::printf("  %s%s\n", name.c_str(), marks.c_str());
    }
    if (!capture.names.empty() && !capture.defaultInput) std::printf("  (the driver names no default input)\n");
}

}  // namespace brandolis::host
