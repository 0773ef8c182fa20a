// SPDX-License-Identifier: MIT
// Driving a source's module through its record.
#include "hosts/obs/source_fire.h"

#include "hosts/common/settings_file.h"

namespace brandolis::obs {

SourceFire::SourceFire(const std::string& path) : module_(host::loadPrivateModule(path)) { applyColours({}); }

host::CopyLoad SourceFire::applyColours(const ColourChoice& choice) {
    if (choice.kind != ColourChoice::Kind::File) {
        copy_ = host::SettingsCopy{};
        // Only the load reads the file, so it need not outlive it.
        host::TemporarySettings settings;
        settings.apply(module_, choice.kind == ColourChoice::Kind::Colour ? choice.colour : host::Colour{0, 0, 0});
        return {};
    }
    if (choice.file.empty()) return {"no settings file chosen", {}};
    // The module writes its corrections back into the file it loads.
    host::CopyLoad loaded = copy_.load(module_, choice.file);
    if (!loaded.why.empty()) loaded.why = "settings file " + choice.file + ": " + loaded.why;
    return loaded;
}

const std::vector<uint32_t>& SourceFire::draw(const host::Levels& first, const host::Levels& second, int32_t width,
                                              int32_t height) {
    return host::drawFire(picture_, module_, first, second, width, height);
}

}  // namespace brandolis::obs
