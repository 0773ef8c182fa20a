// SPDX-License-Identifier: MIT
// Loads brandolis.so as a host does and prints the frame hashes of every
// scenario, for the Windows test host to compare its DLL against.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "frame_scenarios.h"

namespace {

// The deadline is fixed once, so a wake-up before it only leads to another sleep; runOnce counts
// on the full 150 ms having passed for a 'g' frame.
void pause(uint32_t milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brandolis::crosscheck;
    const char* pluginPath = argc > 1 ? argv[1] : BRANDOLIS_PLUGIN_PATH;
    // RTLD_NOW makes an unresolved function fail here, with a message, instead of in the middle of
    // a scenario.
    void* handle = dlopen(pluginPath, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "dlopen %s: %s\n", pluginPath, dlerror());
        return 1;
    }
    auto query = reinterpret_cast<BrandolisQueryModule>(dlsym(handle, BRANDOLIS_QUERY_MODULE_SYMBOL));
    if (query == nullptr) {
        std::fprintf(stderr, "no %s in %s\n", BRANDOLIS_QUERY_MODULE_SYMBOL, pluginPath);
        return 1;
    }
    const ModuleRecord* record = query();
    const ModuleEntries module{record->start, record->drawFrame, record->loadSettings};

    // mkdtemp replaces the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char directory[] = "/tmp/brandolis-hashes-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    // unistd.h declares a pause() too; the type of the HostServices member selects the one above.
    const HostServices host{std::string(directory) + "/settings.ini", &pause};
    // The module stays loaded throughout and keeps its settings, so the table's order matters.
    for (const FrameScenario& scenario : frameScenarios()) {
        // Only hash lines go to stdout; the runner's notes about late frames go to stderr.
        std::printf("%s\n", hashLine(scenario, runFrameScenario(module, host, scenario)).c_str());
    }
    // rmdir removes only an empty directory, so the settings file goes first.
    unlink(host.settingsPath.c_str());
    rmdir(directory);
    return 0;
}
