// SPDX-License-Identifier: MIT
// A fire drawn into a picture of its own: frame for frame what the module
// draws into a host's area, and a new size starts again from black.
#include "hosts/common/fire_picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "hosts/common/module_loader.h"

namespace brandolis::host {
namespace {

struct Size {
    int32_t width;
    int32_t height;
};

// Sizes one after another, with a return to the first: each change must start
// on a black picture, not on what the last size left.
constexpr Size kSizes[] = {{24, 16}, {24, 16}, {24, 16}, {40, 10}, {40, 10}, {24, 16}, {24, 16}};

TEST(FirePicture, DrawsWhatTheModuleDrawsIntoABlackArea) {
    Levels loud{};
    loud.fill(200);
    Levels quiet{};
    quiet.fill(30);

    // The module driven by hand, as a host that owns its area would.
    const LoadedModule byHand = loadPrivateModule(BRANDOLIS_PLUGIN_PATH);
    byHand.record->start();
    FrameData frameData;
    frameData.setLevels(loud, quiet);
    std::vector<std::vector<uint32_t>> expected;
    std::vector<uint32_t> area;
    Size last{0, 0};
    for (const Size size : kSizes) {
        if (size.width != last.width || size.height != last.height)
            area.assign(static_cast<size_t>(size.width) * static_cast<size_t>(size.height), 0);
        last = size;
        byHand.record->drawFrame(area.data(), size.width, size.height, size.width, frameData.data());
        expected.push_back(area);
    }

    const LoadedModule module = loadPrivateModule(BRANDOLIS_PLUGIN_PATH);
    FirePicture picture;
    for (size_t k = 0; k < std::size(kSizes); ++k) {
        const std::vector<uint32_t>& drawn = drawFire(picture, module, loud, quiet, kSizes[k].width, kSizes[k].height);
        EXPECT_EQ(&drawn, &picture.pixels);
        EXPECT_EQ(drawn, expected[k]) << "frame " << k << " at " << kSizes[k].width << "x" << kSizes[k].height;
    }
    EXPECT_TRUE(picture.started);
}

}  // namespace
}  // namespace brandolis::host
