// SPDX-License-Identifier: MIT
// The FrameData block a host passes to drawFrame: zeroed, with the two level
// arrays at their fixed offsets.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include <brandolis/brandolis.h>

namespace brandolis::host {

using Levels = std::array<uint8_t, BRANDOLIS_LEVEL_COUNT>;

struct FrameData {
    // Everything outside the level arrays stays zero for the whole run.
    std::array<uint8_t, BRANDOLIS_FRAME_DATA_MIN_SIZE> bytes{};

    void setLevels(const Levels& first, const Levels& second) {
        std::memcpy(bytes.data() + BRANDOLIS_FIRST_LEVELS_OFFSET, first.data(), first.size());
        std::memcpy(bytes.data() + BRANDOLIS_SECOND_LEVELS_OFFSET, second.data(), second.size());
    }
    const void* data() const { return bytes.data(); }
};

}  // namespace brandolis::host
