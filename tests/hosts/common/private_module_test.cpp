// SPDX-License-Identifier: MIT
// A private copy of a module: a fire of its own for every load, and the same
// refusals as an ordinary load.
#include <gtest/gtest.h>

#include <vector>

#include "hosts/common/frame_data.h"
#include "hosts/common/host_error.h"
#include "hosts/common/module_loader.h"

namespace brandolis::host {
namespace {

// Frames of one load: count frames of a 24x16 area at a high level.
std::vector<uint32_t> framesOf(const LoadedModule& module, int count) {
    FrameData frameData;
    Levels loud{};
    loud.fill(200);
    frameData.setLevels(loud, loud);
    std::vector<uint32_t> area(24 * 16, 0);
    std::vector<uint32_t> all;
    for (int k = 0; k < count; ++k) {
        module.record->drawFrame(area.data(), 24, 16, 24, frameData.data());
        all.insert(all.end(), area.begin(), area.end());
    }
    return all;
}

TEST(PrivateModule, EveryLoadHasAFireOfItsOwn) {
    const LoadedModule alone = loadPrivateModule(BRANDOLIS_PLUGIN_PATH);
    const std::vector<uint32_t> expected = framesOf(alone, 6);

    // Two loads side by side, their frames interleaved: with one copy shared
    // they would advance one fire and one random sequence between them.
    const LoadedModule first = loadPrivateModule(BRANDOLIS_PLUGIN_PATH);
    const LoadedModule second = loadPrivateModule(BRANDOLIS_PLUGIN_PATH);
    EXPECT_NE(first.record, second.record);
    std::vector<uint32_t> fromFirst;
    std::vector<uint32_t> fromSecond;
    for (int k = 0; k < 6; ++k) {
        const std::vector<uint32_t> a = framesOf(first, 1);
        const std::vector<uint32_t> b = framesOf(second, 1);
        fromFirst.insert(fromFirst.end(), a.begin(), a.end());
        fromSecond.insert(fromSecond.end(), b.begin(), b.end());
    }
    EXPECT_EQ(fromFirst, expected);
    EXPECT_EQ(fromSecond, expected);
}

TEST(PrivateModule, RefusesWhatAnOrdinaryLoadRefuses) {
    struct Case {
        const char* path;
        const char* says;
    };
    const Case cases[] = {
        {"/nonexistent/brandolis.so", "no such file"},
        {"/", "not a regular file"},
        {__FILE__, "not a loadable library"},
        {BRANDOLIS_FIXTURE_WITHOUT_QUERY, "has no QueryModule"},
        {BRANDOLIS_FIXTURE_NULL_ENTRIES, "has no drawFrame"},
    };
    for (const Case& c : cases) {
        try {
            loadPrivateModule(c.path);
            ADD_FAILURE() << c.path << " was loaded";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << "names the file it was given";
        }
    }
}

}  // namespace
}  // namespace brandolis::host
