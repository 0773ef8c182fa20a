// SPDX-License-Identifier: MIT
// Colour settings handed to a module the way any host does: written to a
// settings file in a private temporary directory, then applied with loadSettings.
#pragma once

#include <string>

#include "hosts/common/colour.h"
#include "hosts/common/module_loader.h"

namespace brandolis::host {

// A private temporary directory holding one settings file; both go when this
// does.
struct TemporarySettings {
    std::string directory;
    std::string file;

    TemporarySettings();
    ~TemporarySettings();
    TemporarySettings(const TemporarySettings&) = delete;
    TemporarySettings& operator=(const TemporarySettings&) = delete;

    // Writes colour into the file (0,0,0 is the default red and orange fire)
    // and has the module load it.
    void apply(const LoadedModule& module, const Colour& colour);
};

// The settings file's text for one colour.
std::string settingsText(const Colour& colour);

}  // namespace brandolis::host
