// SPDX-License-Identifier: MIT
// Multi-frame scenarios that any host runs through a loaded module, each frame
// reduced to one hash, so that two builds of the module can be compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <brandolis/brandolis.h>

namespace brandolis::crosscheck {

// The entry points the host found in the module's record.
struct ModuleEntries {
    BrandolisStart start;
    BrandolisDrawFrame drawFrame;
    BrandolisLoadSettings loadSettings;
};

// What the scenarios need from the host program around them.
struct HostServices {
    std::string settingsPath;  // a scratch file the scenarios may overwrite
    // Returns once at least this many milliseconds of real time have passed.
    void (*pause)(uint32_t milliseconds);
};

// One scenario. It starts from a fresh fire (a 0 x 0 frame releases the
// FireBuffer) and a freshly seeded random source, so that it does not depend on
// the scenarios before it, except in one way: settings once loaded stay loaded,
// so only a scenario run first can see the module's initial colours.
//
// schedule has one character per frame:
//   '.'  a frame right after the previous one
//   'p'  the host paints its area first (no pause: the fire must ignore it)
//   'g'  the host paints its area and pauses past a frame gap first
//   's'  start first (a new random sequence, the fire goes on)
//   'z'  a 0 x 0 frame first, so this frame starts a new, black fire
struct FrameScenario {
    const char* name;
    int32_t width, height, pitch;
    uint32_t seed;         // levels, host data and paint derive from it
    uint8_t levelCeiling;  // level bytes are drawn from 0 to this
    const char* settings;  // the settings file loaded before the first frame; nullptr loads none
    const char* schedule;
};

const std::vector<FrameScenario>& frameScenarios();

// Runs one scenario and returns, per frame, the hash of the host's whole
// buffer: the area, the pixels between width and pitch, and guard words
// around it, so that a stray write changes the hash too. A run in which a quick
// frame came too late to be sure it met no gap is repeated (twice at most).
std::vector<uint64_t> runFrameScenario(const ModuleEntries& module, const HostServices& host,
                                       const FrameScenario& scenario);

// One line per scenario: its name, then every frame hash in hexadecimal.
std::string hashLine(const FrameScenario& scenario, const std::vector<uint64_t>& hashes);

}  // namespace brandolis::crosscheck
