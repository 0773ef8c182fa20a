// SPDX-License-Identifier: MIT
// A fire that draws into a picture of its own: for a host that gives the
// module its own buffer rather than the one it shows.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/common/frame_data.h"
#include "hosts/common/module_loader.h"

namespace brandolis::host {

// The picture the module drew last (0x00RRGGBB, rows width apart) and the
// FrameData it drew it from.
struct FirePicture {
    FrameData frameData;
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    bool started = false;
};

// Has module draw the next frame of width × height with these levels into
// picture. The picture always holds the frame drawn last, so after a pause the
// module takes it back as its fire and the fire goes on unchanged; a new size
// starts a new fire on a black picture. The first draw restarts the module's
// random sequence, on the thread that draws every frame, since that sequence
// belongs to the calling thread.
const std::vector<uint32_t>& drawFire(FirePicture& picture, const LoadedModule& module, const Levels& first,
                                      const Levels& second, int32_t width, int32_t height);

}  // namespace brandolis::host
