// SPDX-License-Identifier: MIT
// The plugin as a host sees it: the record and its entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "plugin_host.h"

namespace brandolis::testing {
namespace {

// Checks the built plugin through its record alone: the query function must hand out one fixed
// record, and the entry points must return 1 even for a missing settings file or an empty area.
// Both tests take the record from loadPlugin, which keeps the module loaded, so its pointers stay
// valid and its state carries over.
TEST(PluginRecord, HoldsTheModulesValues) {
    const ModuleRecord* record = loadPlugin();
    ASSERT_NE(record, nullptr);
    using Query = BrandolisQueryModule;
    // RTLD_NOLOAD succeeds only for a module already loaded, so this is the same instance; the
    // dlclose below gives back just this extra reference.
    void* handle = dlopen(BRANDOLIS_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto query = reinterpret_cast<Query>(dlsym(handle, BRANDOLIS_QUERY_MODULE_SYMBOL));
    EXPECT_EQ(query(), record);
    EXPECT_EQ(query(), query());
    dlclose(handle);

    EXPECT_EQ(record->version, 0u);
    EXPECT_STREQ(record->displayName, "Brandolis");
    EXPECT_EQ(record->requiredData, 2u);
    // A set drops duplicates, so a size of 4 proves the entry points distinct.
    const std::set<const void*> entries = {
        reinterpret_cast<const void*>(record->start), reinterpret_cast<const void*>(record->drawFrame),
        reinterpret_cast<const void*>(record->stubEntry), reinterpret_cast<const void*>(record->loadSettings)};
    EXPECT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries.count(nullptr), 0u);
}

TEST(PluginRecord, EveryEntryPointReturnsOne) {
    const ModuleRecord* record = loadPlugin();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->start(), 1);
    EXPECT_EQ(record->stubEntry(), 1);
    // A host may pass the stub anything; the caller cleans up.
    using StubWithArguments = int32_t (*)(int, const char*, double);
    auto stubWithArguments = reinterpret_cast<StubWithArguments>(reinterpret_cast<void*>(record->stubEntry));
    EXPECT_EQ(stubWithArguments(7, "x", 2.5), 1);
    EXPECT_EQ(record->loadSettings("/nonexistent-dir/brandolis.ini"), 1);

    std::vector<uint8_t> data(BRANDOLIS_FRAME_DATA_MIN_SIZE, 0);
    std::vector<uint32_t> area(8 * 3, 0xFFFFFFFFu);
    EXPECT_EQ(record->drawFrame(area.data(), 8, 3, 8, data.data()), 1);
    for (uint32_t pixel : area) EXPECT_EQ(pixel >> 24, 0u);
    // Negative or zero sizes leave nothing to draw, so even a null area must be accepted.
    EXPECT_EQ(record->drawFrame(area.data(), -1, -1, 8, data.data()), 1);
    EXPECT_EQ(record->drawFrame(nullptr, 0, 0, 0, data.data()), 1);
}

}  // namespace
}  // namespace brandolis::testing
