// One element's fire: its private copy of the module, the picture the module
// drew last and the colour settings it goes by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/frame_data.h"
#include "hosts/common/module_loader.h"

namespace brandolis::gst {

class ElementFire {
public:
    // Loads a private copy of the module at modulePath and gives it the
    // default colours; the first draw restarts its random sequence. A UsageError in plain words
    // when the file is no module; a HostFailure when the machine refuses.
    explicit ElementFire(const std::string& modulePath);

    // Has the module load settingsPath, or, when it is empty, a private file
    // of three zeros (the default red and orange fire). Returns why the file
    // cannot be used, and then changes nothing; empty when it was loaded.
    std::string applySettings(const std::string& settingsPath);

    // Draws the next frame of width × height pixels (0x00RRGGBB, rows width
    // apart) with these levels. The module draws into the element's own
    // picture, which is always the frame it drew last: after a pause it takes
    // that picture back as its fire, and the fire goes on unchanged.
    const std::vector<uint32_t>& draw(const host::Levels& first, const host::Levels& second, int32_t width,
                                      int32_t height);

private:
    host::LoadedModule module_;
    host::FrameData frameData_;
    std::vector<uint32_t> picture_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool started_ = false;
};

}  // namespace brandolis::gst
