// SPDX-License-Identifier: MIT
// Driving a source's module through its record.
#include "hosts/obs/source_fire.h"

#include <unistd.h>

#include <filesystem>

#include "hosts/common/settings_file.h"

namespace brandolis::obs {

namespace fs = std::filesystem;

// Holds one private module and sets its colours before any frame is drawn: the constructor applies
// the default choice, so a new fire starts in its own colours. A fixed colour goes through
// temporary settings, a chosen file straight to the module's record. Drawing reuses the kept
// picture from frame to frame.
SourceFire::SourceFire(const std::string& path) : module_(host::loadPrivateModule(path)) {
    applyColours({});
}

std::string SourceFire::applyColours(const ColourChoice& choice) {
    if (choice.kind != ColourChoice::Kind::File) {
        // Only the load reads the file, so it need not outlive it.
        host::TemporarySettings settings;
        // Black stands for no custom colour: with a peak of 0 the module turns it off.
        settings.apply(module_, choice.kind == ColourChoice::Kind::Colour ? choice.colour : host::Colour{0, 0, 0});
        return {};
    }
    if (choice.file.empty()) return "no settings file chosen";
    // The record's loadSettings returns 1 whatever happens, so an unusable path has to be caught
    // before the call to be reported.
    std::error_code error;
    const auto status = fs::status(choice.file, error);
    if (!fs::exists(status)) return "settings file " + choice.file + ": no such file";
    if (!fs::is_regular_file(status)) return "settings file " + choice.file + ": not a regular file";
    if (access(choice.file.c_str(), R_OK) != 0) return "settings file " + choice.file + ": not readable";
    module_.record->loadSettings(choice.file.c_str());
    return {};
}

const std::vector<uint32_t>& SourceFire::draw(const host::Levels& first, const host::Levels& second, int32_t width,
                                              int32_t height) {
    return host::drawFire(picture_, module_, first, second, width, height);
}

}  // namespace brandolis::obs
