// SPDX-License-Identifier: MIT
// One source's fire: its private copy of the module, the colour settings it
// goes by (a user's file through a private copy of it) and the picture the
// module drew last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/colour.h"
#include "hosts/common/fire_picture.h"
#include "hosts/common/frame_data.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/settings_copy.h"

namespace brandolis::obs {

// How the fire takes its colour.
struct ColourChoice {
    enum class Kind { Fire, Colour, File } kind = Kind::Fire;
    host::Colour colour{0, 0, 0};
    std::string file;
    bool operator==(const ColourChoice& other) const {
        return kind == other.kind && colour.red == other.colour.red && colour.green == other.colour.green &&
               colour.blue == other.colour.blue && file == other.file;
    }
};

class SourceFire {
public:
    // Loads a private copy of the module at path: a UsageError or HostFailure
    // in plain words when that cannot be done.
    explicit SourceFire(const std::string& path);

    const std::string& path() const { return module_.path; }

    // Has the module load the colours of choice: why they cannot be used
    // (and then the colours stay as they were), or what the module corrected
    // in the copy of a user's file, which is only ever read.
    host::CopyLoad applyColours(const ColourChoice& choice);

    // Whether the user's file last applied has changed since, and should be
    // applied again.
    bool settingsFileChanged() const { return copy_.sourceChanged(); }

    // Draws the next frame of width × height with these levels into the
    // picture, which stays the module's last frame: after a pause the module
    // takes it back as its fire. The random sequence is restarted on the
    // thread of the first draw, the thread that draws every frame.
    const std::vector<uint32_t>& draw(const host::Levels& first, const host::Levels& second, int32_t width,
                                      int32_t height);

private:
    host::LoadedModule module_;
    host::SettingsCopy copy_;
    host::FirePicture picture_;
};

}  // namespace brandolis::obs
