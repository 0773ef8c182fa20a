// SPDX-License-Identifier: MIT
// When the next live frame is due.
#include "hosts/cli/frame_pacing.h"

#include "hosts/cli/arguments.h"

namespace brandolis::host {

FramePacing FramePacing::startingAt(uint64_t now, int32_t fps) {
    FramePacing pacing;
    pacing.clock.fpsNumerator = fps;
    pacing.clock.fpsDenominator = 1;
    pacing.clock.originTime = now;
    pacing.clock.next = 0;
    return pacing;
}

uint64_t FramePacing::waitFrom(uint64_t now) const {
    const uint64_t due = clock.timeOf(clock.next);
    return due > now ? due - now : 0;
}

void FramePacing::frameDrawn(uint64_t now) {
    // More than a whole frame late (a stall, a window drag, a pause): this
    // frame is the new frame 0.
    if (now >= clock.timeOf(clock.next + 1)) {
        clock.originTime = now;
        clock.next = 0;
    }
    ++clock.next;
}

int32_t pacedFps(int32_t asked, int32_t displayRefresh) {
    if (asked > 0) return asked;
    if (displayRefresh >= 20 && displayRefresh <= kMaxFps) return displayRefresh;
    return 60;
}

}  // namespace brandolis::host
