// SPDX-License-Identifier: MIT
// One element's fire: its private copy of the module, the picture the module
// drew last and the colour settings it goes by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/fire_picture.h"
#include "hosts/common/frame_data.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/settings_copy.h"

namespace brandolis::gst {

class ElementFire {
public:
    // Loads a private copy of the module at modulePath and gives it the
    // default colours; the first draw restarts its random sequence. A UsageError in plain words
    // when the file is no module; a HostFailure when the machine refuses.
    explicit ElementFire(const std::string& modulePath);

    struct SettingsOutcome {
        std::string why;                       // why the file cannot be used; empty when it was loaded
        std::vector<std::string> corrections;  // what the module corrected, for the user to fix
    };

    // Has the module load a private copy of settingsPath, or, when it is
    // empty, a private file of three zeros (the default red and orange fire).
    // The user's file is only ever read. A file that cannot be used changes
    // nothing.
    SettingsOutcome applySettings(const std::string& settingsPath);

    // Whether the file last applied has changed since, and should be applied again.
    bool settingsFileChanged() const { return copy_.sourceChanged(); }

    // Draws the next frame of width × height pixels (0x00RRGGBB, rows width
    // apart) with these levels. The module draws into the element's own
    // picture, which is always the frame it drew last: after a pause it takes
    // that picture back as its fire, and the fire goes on unchanged.
    const std::vector<uint32_t>& draw(const host::Levels& first, const host::Levels& second, int32_t width,
                                      int32_t height);

private:
    host::LoadedModule module_;
    host::SettingsCopy copy_;
    host::FirePicture picture_;
};

}  // namespace brandolis::gst
