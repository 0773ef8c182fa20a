// SPDX-License-Identifier: MIT
// What the live window shows: the colours `c` goes round, and the scale that
// makes the flames fill the window.
#include <gtest/gtest.h>

#include "hosts/cli/colour_cycle.h"
#include "hosts/cli/play_command.h"
#include "hosts/cli/play_window.h"

namespace brandolis::host::testing {
namespace {

std::vector<std::string> namesOf(const std::vector<NamedColour>& cycle) {
    std::vector<std::string> names;
    for (const NamedColour& colour : cycle) names.push_back(colour.name);
    return names;
}

TEST(ColourCycle, PresetsAloneOrAfterTheUsersOwnColour) {
    const std::vector<std::string> presets{"red and orange", "blue", "green", "violet", "white"};
    EXPECT_EQ(namesOf(colourCycle(std::nullopt)), presets);

    const auto own = colourCycle(Colour{10, 20, 30});
    std::vector<std::string> expected{"colour 10,20,30"};
    expected.insert(expected.end(), presets.begin(), presets.end());
    EXPECT_EQ(namesOf(own), expected);
    EXPECT_EQ(own.front().colour.blue, 30u) << "the round starts, and comes back to, the user's colour";

    // A preset given with --colour is not in the round twice.
    EXPECT_EQ(namesOf(colourCycle(Colour{40, 120, 255})),
              (std::vector<std::string>{"blue", "red and orange", "green", "violet", "white"}));
}

// GL_RENDERER strings as Mesa and the vendors' drivers give them.
TEST(PlayRenderer, SoftwareGlToldFromAGpu) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"virgl (LLVMPIPE (LLVM 15.0.6, 256 bits))", true},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSoftwareGl(c.renderer), c.software) << c.renderer;
}

}  // namespace
}  // namespace brandolis::host::testing
