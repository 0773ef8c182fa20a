// SPDX-License-Identifier: MIT
// A fire's colour as every host asks for it: red, green and blue, each 0 to
// 255; 0,0,0 stands for the module's own red and orange fire.
#pragma once

#include <cstdint>

namespace brandolis::host {

struct Colour {
    uint32_t red;
    uint32_t green;
    uint32_t blue;
};

}  // namespace brandolis::host
