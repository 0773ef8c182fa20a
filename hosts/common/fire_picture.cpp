// SPDX-License-Identifier: MIT
// Drawing a module's frame into a picture of its own.
#include "hosts/common/fire_picture.h"

namespace brandolis::host {

const std::vector<uint32_t>& drawFire(FirePicture& picture, const LoadedModule& module, const Levels& first,
                                      const Levels& second, int32_t width, int32_t height) {
    if (width != picture.width || height != picture.height) {
        // A new size is a new fire for the module; the picture starts black.
        picture.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        picture.width = width;
        picture.height = height;
    }
    if (!picture.started) {
        module.record->start();
        picture.started = true;
    }
    picture.frameData.setLevels(first, second);
    module.record->drawFrame(picture.pixels.data(), width, height, width, picture.frameData.data());
    return picture.pixels;
}

}  // namespace brandolis::host
