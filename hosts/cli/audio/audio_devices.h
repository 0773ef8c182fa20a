// SPDX-License-Identifier: MIT
// SDL's audio as `play` uses it: the driver, the devices and their defaults,
// and the `--list-devices` listing.
#pragma once

#include <string>

#include "hosts/cli/audio/capture_choice.h"

namespace brandolis::host {

struct AudioDriver {
    std::string name;              // as SDL calls it: "pulseaudio", "pipewire", "alsa", ...
    bool namedByUser = false;      // SDL_AUDIODRIVER chose it
    bool soundServerFound = true;  // false: we looked for PulseAudio and PipeWire and neither answered
};

// Starts SDL's audio (SDL must be initialised). The driver is the one that
// SDL_AUDIODRIVER names; when that is unset, the first of pulseaudio, pipewire
// and alsa that starts, in that order, since only SDL's PulseAudio driver
// lists monitors; SDL's own choice when none does. The ALSA library's messages
// are kept off the terminal. A HostFailure when no driver starts.
AudioDriver startAudio();

// Stops SDL's audio and starts the same driver again: after the sound server
// has restarted, SDL's connection to the old one is of no use. False when it
// does not start (the server is not back yet).
bool restartAudio(const AudioDriver& driver);

// Whether the driver lists the monitors of outputs among its capture devices.
bool listsMonitors(const AudioDriver& driver);

// The capture devices and the default output and input, as the driver names
// them now.
CaptureDevices captureDevices();

// The default device's name, or "default output" / "default input".
std::string defaultDeviceName(bool capture);

// Prints the driver, the playback and capture devices with the defaults and
// the default output's monitor marked, and plainly what is missing.
void printDeviceList(const AudioDriver& driver);

}  // namespace brandolis::host
