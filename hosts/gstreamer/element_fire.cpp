// Driving the element's module through its record.
#include "hosts/gstreamer/element_fire.h"

#include <unistd.h>

#include <filesystem>

#include "hosts/common/settings_file.h"

namespace brandolis::gst {

namespace fs = std::filesystem;

ElementFire::ElementFire(const std::string& modulePath) : module_(host::loadPrivateModule(modulePath)) {
    applySettings({});
}

std::string ElementFire::applySettings(const std::string& settingsPath) {
    if (settingsPath.empty()) {
        // Only the load reads the file, so it need not outlive it.
        host::TemporarySettings defaults;
        defaults.apply(module_, host::Colour{0, 0, 0});
        return {};
    }
    std::error_code error;
    const auto status = fs::status(settingsPath, error);
    if (!fs::exists(status)) return "no such file";
    if (!fs::is_regular_file(status)) return "not a regular file";
    if (access(settingsPath.c_str(), R_OK) != 0) return "not readable";
    module_.record->loadSettings(settingsPath.c_str());
    return {};
}

const std::vector<uint32_t>& ElementFire::draw(const host::Levels& first, const host::Levels& second, int32_t width,
                                               int32_t height) {
    if (width != width_ || height != height_) {
        // A new size is a new fire for the module; the picture starts black.
        picture_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        width_ = width;
        height_ = height;
    }
    // The random sequence belongs to the calling thread, so it is restarted on
    // the thread that draws, not on the one that started the element.
    if (!started_) {
        module_.record->start();
        started_ = true;
    }
    frameData_.setLevels(first, second);
    module_.record->drawFrame(picture_.data(), width, height, width, frameData_.data());
    return picture_;
}

}  // namespace brandolis::gst
