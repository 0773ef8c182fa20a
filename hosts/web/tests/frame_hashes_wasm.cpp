// SPDX-License-Identifier: MIT
// The frame scenarios through the module's record in WebAssembly, first on the
// path the build takes by itself, then on each path it has, forced in turn.
// Prints one line per path and scenario, "PATH NAME HASH...", "own" first, for
// the web stage to compare with the native build's hashes.
#include <chrono>
#include <cstdio>
#include <string>

#include "fire/fire_random.h"
#include "fire/fire_state.h"
#include "fire/propagation/propagation.h"
#include "frame_scenarios.h"
#include "settings/colour_settings.h"

extern "C" const ModuleRecord* QueryModule(void);

namespace {

using namespace brandolis;
using namespace brandolis::crosscheck;

// The browser's main thread cannot sleep; the scenarios' pauses are short.
void pause(uint32_t milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {}
}

// Every run starts as after load: the first scenarios need the initial colours.
void backToLoadState() {
    resetFireStateForTesting();
    setColourSettingsForTesting({});
    fireRandomSeed(1);
}

void runAll(const char* label, const ModuleEntries& module, const HostServices& host) {
    for (const FrameScenario& scenario : frameScenarios()) {
        std::printf("%s %s\n", label, hashLine(scenario, runFrameScenario(module, host, scenario)).c_str());
    }
}

}  // namespace

int main() {
    const ModuleRecord* record = QueryModule();
    const ModuleEntries module{record->start, record->drawFrame, record->loadSettings};
    const HostServices host{"/tmp/brandolis-hashes.ini", &pause};

    std::printf("chosen %s\n", propagationPathName(propagationPathInUse()));
    runAll("own", module, host);
    for (PropagationPath path : allPropagationPaths) {
        if (!setPropagationPathForTesting(path)) continue;
        backToLoadState();
        runAll(propagationPathName(path), module, host);
    }
    resetPropagationPathForTesting();
    std::printf("done\n");
    return 0;
}
