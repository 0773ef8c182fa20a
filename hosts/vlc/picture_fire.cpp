// SPDX-License-Identifier: MIT
// Driving the plugin's module through its record.
#include "hosts/vlc/picture_fire.h"

#include "hosts/common/area_scale.h"
#include "hosts/common/settings_file.h"
#include "hosts/common/smooth_scale.h"

namespace brandolis::vlc {

PictureFire::PictureFire(const std::string& modulePath) : module_(host::loadPrivateModule(modulePath)) {
    applyColour({0, 0, 0});
}

void PictureFire::applyColour(const host::Colour& colour) {
    // Only the load reads the file, so it need not outlive it.
    host::TemporarySettings settings;
    settings.apply(module_, colour);
}

std::string PictureFire::applySettingsFile(const std::string& path, std::vector<std::string>& corrections) {
    // The module writes corrections back into the file it loads, so it loads
    // a copy: a user's file is never changed.
    std::string why = copy_.copyFrom(path);
    if (!why.empty()) return why;
    module_.record->loadSettings(copy_.copyPath().c_str());
    corrections = copy_.corrections();
    return {};
}

void PictureFire::draw(const host::Levels& first, const host::Levels& second, int32_t scale, uint32_t* picture,
                       int32_t width, int32_t height, int32_t pitch) {
    const host::AreaSize area = host::moduleArea({width, height}, scale);
    const std::vector<uint32_t>& pixels = host::drawFire(fire_, module_, first, second, area.width, area.height);
    host::scaleSmoothly(pixels.data(), area.width, area.height, area.width, picture, width, height, pitch);
}

}  // namespace brandolis::vlc
