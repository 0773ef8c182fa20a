// SPDX-License-Identifier: MIT
// Driving the element's module through its record.
#include "hosts/gstreamer/element_fire.h"

#include "hosts/common/settings_file.h"

namespace brandolis::gst {

ElementFire::ElementFire(const std::string& modulePath) : module_(host::loadPrivateModule(modulePath)) {
    applySettings({});
}

ElementFire::SettingsOutcome ElementFire::applySettings(const std::string& settingsPath) {
    if (settingsPath.empty()) {
        // Only the load reads the file, so it need not outlive it.
        copy_ = host::SettingsCopy{};
        host::TemporarySettings defaults;
        defaults.apply(module_, host::Colour{0, 0, 0});
        return {};
    }
    // The module writes corrections back into the file it loads, so it loads
    // a copy: a user's file, or a file named by mistake, is never changed.
    SettingsOutcome outcome;
    outcome.why = copy_.copyFrom(settingsPath);
    if (!outcome.why.empty()) return outcome;
    module_.record->loadSettings(copy_.copyPath().c_str());
    outcome.corrections = copy_.corrections();
    return outcome;
}

const std::vector<uint32_t>& ElementFire::draw(const host::Levels& first, const host::Levels& second, int32_t width,
                                               int32_t height) {
    // The random sequence is restarted on the thread that draws, not on the
    // one that started the element.
    return host::drawFire(picture_, module_, first, second, width, height);
}

}  // namespace brandolis::gst
