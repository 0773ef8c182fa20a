// SPDX-License-Identifier: MIT
// The colours the `c` key of `play` steps through, with the names the window
// title shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hosts/cli/arguments.h"

namespace brandolis::host {

struct NamedColour {
    std::string name;
    Colour colour;
};

// The user's own colour first when there is one, then the presets (the default
// red and orange, blue, green, violet, white) other than it; `c` goes round
// them in order, so it comes back to the user's colour.
std::vector<NamedColour> colourCycle(const std::optional<Colour>& own);

}  // namespace brandolis::host
