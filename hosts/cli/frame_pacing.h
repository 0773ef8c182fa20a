// SPDX-License-Identifier: MIT
// The live loop's beat: frames fall due at fixed times k/fps from an origin,
// so the rate holds whether or not presenting a frame waits for the display.
// A loop that falls more than a frame behind starts counting again from now
// rather than rushing to catch up.
#pragma once

#include <cstdint>

#include "hosts/common/frame_clock.h"

namespace brandolis::host {

struct FramePacing {
    FrameClock clock;  // only its times are used: frame k at originTime + k/fps

    // Paced at fps from now (nanoseconds on any steady clock).
    static FramePacing startingAt(uint64_t now, int32_t fps);

    // How long from now until the next frame is due; 0 when it is.
    uint64_t waitFrom(uint64_t now) const;

    // The next frame is being drawn at now.
    void frameDrawn(uint64_t now);
};

// The rate to pace a window at: the user's, else the display's refresh when
// it is known and sensible, else 60.
int32_t pacedFps(int32_t asked, int32_t displayRefresh);

}  // namespace brandolis::host
