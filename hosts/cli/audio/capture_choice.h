// SPDX-License-Identifier: MIT
// Which capture device `play --capture [NAME]` listens to. Without a name, the
// monitor of the default output (what the speakers play); with one, the device
// of that name or the one device whose name contains it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brandolis::host {

// What the audio driver offers, as it names things.
struct CaptureDevices {
    std::vector<std::string> names;            // capture devices, monitors included
    std::optional<std::string> defaultOutput;  // the default playback device
    std::optional<std::string> defaultInput;   // the default capture device
    // The server's own names of the sources, where it tells them:
    // {"speakers.monitor", "Monitor of Speakers"}. A name matches as its
    // description does.
    std::vector<std::pair<std::string, std::string>> ownNames;
};

// Sound servers call the capture side of an output "Monitor of " + its name.
bool isMonitorName(const std::string& name);

// The monitor of the default output, when the driver lists it.
std::optional<std::string> defaultOutputMonitor(const CaptureDevices& devices);

struct CaptureChoice {
    std::optional<std::string> device;  // none: the driver's default input
    std::string note;                   // for stderr when the choice needs explaining; else empty
};

// No name (or an empty one): the default output's monitor, else the default
// input with a note saying so and how to name a monitor. A name: the device
// called exactly that (case aside), by its description or its own name, else
// the one device whose description or own name contains it; when several contain it and exactly one of them is the
// default output's monitor, that one. A UsageError listing the matches when the name is ambiguous, and one naming
// --list-devices when nothing matches.
CaptureChoice chooseCaptureDevice(const CaptureDevices& devices, const std::optional<std::string>& wanted);

// Whether a device that has just appeared is the one called lost that went
// away: SDL gives a device that comes back its old name, or, while the old
// one is still in its list, that name followed by " (2)", " (3)" and so on.
bool isSameDeviceBack(const std::string& added, const std::string& lost);

// A device's name as the user knows it: without the " (2)" SDL adds to tell
// it from an old entry of the same name.
std::string shownDeviceName(const std::string& name);

// The device in names that is wanted, by its name or as it came back.
std::optional<std::string> findDevice(const std::vector<std::string>& names, const std::string& wanted);

}  // namespace brandolis::host
