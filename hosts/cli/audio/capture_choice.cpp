// SPDX-License-Identifier: MIT
// Choosing the capture device from its name, or from what is playing.
#include "hosts/cli/audio/capture_choice.h"

#include <algorithm>
#include <cctype>

#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace {

// Picks one capture device name out of lists the caller has already gathered; nothing here asks
// the driver. A missing or empty name goes to the default output's monitor or, failing that, to
// the default input with a note, while other text is matched without regard to case against
// descriptions and the server's own names. The helpers that see through a " (2)" ending are shared
// with the reconnecting code.
constexpr std::string_view kMonitorPrefix = "Monitor of ";

std::string lowered(std::string text) {
    // Taking unsigned char keeps bytes above 127, as in UTF-8 names, from reaching tolower as
    // negative values, which is undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

CaptureChoice defaultChoice(const CaptureDevices& devices) {
    if (auto monitor = defaultOutputMonitor(devices)) return {monitor, ""};
    std::string note = "listening to the default input (" + devices.defaultInput.value_or("as the driver picks it") +
                       "), not to what plays: ";
    const auto monitor = std::find_if(devices.names.begin(), devices.names.end(), isMonitorName);
    if (monitor != devices.names.end())
        note += "name a monitor to follow an output, e.g. --capture " + quoted(*monitor);
    else
        note +=
            "this audio driver lists no monitors (SDL_AUDIODRIVER=pulseaudio does, with PulseAudio or "
            "pipewire-pulse); see brandolis play --list-devices";
    return {std::nullopt, note};
}

}  // namespace

bool isMonitorName(const std::string& name) { return name.starts_with(kMonitorPrefix); }

std::optional<std::string> defaultOutputMonitor(const CaptureDevices& devices) {
    if (!devices.defaultOutput) return std::nullopt;
    const std::string monitor = std::string(kMonitorPrefix) + *devices.defaultOutput;
    if (std::find(devices.names.begin(), devices.names.end(), monitor) == devices.names.end()) return std::nullopt;
    return monitor;
}

bool isSameDeviceBack(const std::string& added, const std::string& lost) {
    if (added == lost) return true;
    if (!added.starts_with(lost + " (") || !added.ends_with(")")) return false;
    // The prefix and suffix checks guarantee three characters beyond lost, so the length cannot
    // wrap. For "Mic" and "Mic (12)" it starts at 5 and takes 8 - 3 - 3 = 2 characters, "12".
    const std::string number = added.substr(lost.size() + 2, added.size() - lost.size() - 3);
    // all_of is true for an empty range, so "Mic ()" needs the separate test.
    return !number.empty() &&
           std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string shownDeviceName(const std::string& name) {
    // The last " (" counts: "Mic (USB) (2)" becomes "Mic (USB)", which itself stays whole because
    // USB is no number.
    const size_t open = name.rfind(" (");
    if (open == std::string::npos || open == 0) return name;
    const std::string base = name.substr(0, open);
    return isSameDeviceBack(name, base) ? base : name;
}

std::optional<std::string> findDevice(const std::vector<std::string>& names, const std::string& wanted) {
    // An exact entry wins even when "Mic (2)" is listed before "Mic".
    if (std::find(names.begin(), names.end(), wanted) != names.end()) return wanted;
    for (const std::string& name : names)
        if (isSameDeviceBack(name, wanted)) return name;
    return std::nullopt;
}

CaptureChoice chooseCaptureDevice(const CaptureDevices& devices, const std::optional<std::string>& wanted) {
    if (!wanted || wanted->empty()) return defaultChoice(devices);
    const std::string key = lowered(*wanted);
    // Each device by its description, then by the server's own name for it.
    std::vector<std::pair<std::string, std::string>> keys;
    for (const std::string& name : devices.names) keys.emplace_back(lowered(name), name);
    // An own name counts only while its device is listed, and yields the listed name.
    for (const auto& [own, description] : devices.ownNames)
        if (auto listed = findDevice(devices.names, description)) keys.emplace_back(lowered(own), *listed);
    std::vector<std::string> matches;
    for (const auto& [text, name] : keys) {
        // An exact match ends the search even after partial ones were collected.
        if (text == key) return {name, ""};
        // "speakers" can match both a description and an own name; counting that device twice
        // would make it look ambiguous.
        if (text.find(key) != std::string::npos && std::find(matches.begin(), matches.end(), name) == matches.end())
            matches.push_back(name);
    }
    if (matches.size() == 1) return {matches.front(), ""};
    if (matches.empty())
        throw UsageError("play: no capture device matches " + quoted(*wanted) + "; see brandolis play --list-devices");
    const auto monitor = defaultOutputMonitor(devices);
    if (monitor && std::find(matches.begin(), matches.end(), *monitor) != matches.end()) return {monitor, ""};
    std::string message = "play: " + quoted(*wanted) + " matches " + std::to_string(matches.size()) +
                          " capture devices; name one of them:";
    for (const std::string& name : matches) message += "\n  " + name;
    throw UsageError(message);
}

}  // namespace brandolis::host
