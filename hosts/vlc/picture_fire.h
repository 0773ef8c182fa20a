// SPDX-License-Identifier: MIT
// The plugin's fire: its own copy of the module, its colours, and the frames
// it draws into VLC's pictures at a scale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/colour.h"
#include "hosts/common/fire_picture.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/settings_copy.h"

namespace brandolis::vlc {

class PictureFire {
public:
    // Loads a private copy of the module at modulePath, so that every player
    // has a fire of its own. A host::UsageError in plain words if it cannot.
    explicit PictureFire(const std::string& modulePath);

    // The fire's colour; the module's own fire for 0,0,0.
    void applyColour(const host::Colour& colour);

    // The colours of the settings file at path, loaded from a private copy
    // so that the user's file is only read. Returns why the file cannot be
    // used (the colour stays as it was), empty on success; corrections gets
    // what the module corrected in the copy.
    std::string applySettingsFile(const std::string& path, std::vector<std::string>& corrections);

    // Draws the next frame with these levels at (width / scale) × (height /
    // scale) and fills the whole picture (pitch in pixels) with it, smoothly
    // scaled.
    void draw(const host::Levels& first, const host::Levels& second, int32_t scale, uint32_t* picture, int32_t width,
              int32_t height, int32_t pitch);

private:
    host::LoadedModule module_;
    host::FirePicture fire_;
    host::SettingsCopy copy_;
};

}  // namespace brandolis::vlc
