// SPDX-License-Identifier: MIT
// The presets and the user's colour in one round.
#include "hosts/cli/colour_cycle.h"

namespace brandolis::host {

std::vector<NamedColour> colourCycle(const std::optional<Colour>& own) {
    const NamedColour presets[] = {{"red and orange", {0, 0, 0}},
                                   {"blue", {40, 120, 255}},
                                   {"green", {60, 255, 60}},
                                   {"violet", {200, 60, 255}},
                                   {"white", {255, 255, 255}}};
    std::vector<NamedColour> cycle;
    if (own) {
        const Colour c = *own;
        cycle.push_back(
            {"colour " + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue), c});
    }
    for (const NamedColour& preset : presets) {
        const Colour p = preset.colour;
        if (own && p.red == own->red && p.green == own->green && p.blue == own->blue) {
            cycle.front().name = preset.name;  // the user picked a preset: call it by its name
            continue;
        }
        cycle.push_back(preset);
    }
    return cycle;
}

}  // namespace brandolis::host
