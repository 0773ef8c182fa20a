// SPDX-License-Identifier: MIT
// What the sound server says about itself, followed through libpulse on a
// thread of its own: whether it is there, the default output's monitor, and
// each source's own name beside the description SDL lists it by. PulseAudio
// and PipeWire's pulse server both speak this protocol.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brandolis::host {

struct ServerSource {
    std::string name;         // the server's own, e.g. "speakers.monitor"
    std::string description;  // what SDL calls it, e.g. "Monitor of Speakers"
};

struct ServerState {
    bool connected = false;
    // Connections made so far: a rise means the server was gone and is back,
    // so that clients connected before (SDL's driver among them) are stale.
    uint64_t connections = 0;
    std::optional<std::string> defaultMonitor;  // the description of the default output's monitor
    std::vector<ServerSource> sources;
};

struct ServerWatch;

struct ServerWatchDeleter {
    void operator()(ServerWatch* watch) const;
};
using ServerWatchPtr = std::unique_ptr<ServerWatch, ServerWatchDeleter>;

// Starts following the server: connected at once when it is there, and
// while it is not, a new attempt every half second (a timer, not a busy
// loop), and at once when the socket of a local server it was connected to
// appears again. Never starts a server itself. Null only when libpulse
// cannot run.
ServerWatchPtr startServerWatch();

// Changes whenever the state does; cheap enough to read every frame.
uint64_t serverGeneration(const ServerWatch& watch);

// The socket file a server's address names, as libpulse gives the address
// of the server it is connected to ("unix:/run/user/1000/pulse/native",
// perhaps after a "{machine id}"); none for a server over the network.
std::optional<std::string> serverSocketPath(const std::string& address);

ServerState serverState(const ServerWatch& watch);

}  // namespace brandolis::host
