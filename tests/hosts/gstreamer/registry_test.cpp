// SPDX-License-Identifier: MIT
// The registry the tests run on holds the element of this build and the
// plugins the tests use, whatever else the machine has or the caller's
// environment points at.
#include <set>

#include "gst_test_support.h"
#include "test_plugins.h"

namespace brandolis::gst::testing {
namespace {

TEST(Registry, HoldsOnlyTheElementAndTheTestsPlugins) {
    std::set<std::string> allowed = {"brandolis"};
    for (const TestPlugin& plugin : testPlugins()) allowed.insert(plugin.name);
    GList* plugins = gst_registry_get_plugin_list(gst_registry_get());
    std::set<std::string> found;
    for (GList* at = plugins; at != nullptr; at = at->next) {
        auto* plugin = GST_PLUGIN(at->data);
        // GStreamer's own bins and pipelines are built into the library.
        if (gst_plugin_get_filename(plugin) == nullptr) continue;
        const std::string name = gst_plugin_get_name(plugin);
        found.insert(name);
        EXPECT_TRUE(allowed.count(name) > 0)
            << "a plugin the tests do not use: " << name << " from " << gst_plugin_get_filename(plugin);
        if (name == "brandolis") {
            EXPECT_EQ(std::string(gst_plugin_get_filename(plugin)),
                      std::string(BRANDOLIS_GST_PLUGIN_DIR) + "/libgstbrandolis.so");
        }
    }
    gst_plugin_list_free(plugins);
    EXPECT_EQ(found, allowed);
}

}  // namespace
}  // namespace brandolis::gst::testing
