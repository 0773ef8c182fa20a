// SPDX-License-Identifier: MIT
// The element's tests run against the plugin of this build and the few
// system plugins they use, with a registry of the tests' own, before
// GStreamer starts.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_plugins.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// GLib's own initialisers, run when the library is loaded, keep blocks the
// leak checker cannot see referenced.
// GLib is built without frame pointers, so the whole stack is needed to see
// where a block came from.
extern "C" const char* __lsan_default_suppressions() { return "leak:_dl_init\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

namespace {

// Every test skips, saying what to install, when a plugin some test needs
// is missing: a pipeline without it would fail for the machine's sake.
class PluginsPresent : public ::testing::Environment {
public:
    explicit PluginsPresent(std::vector<std::string> missing) : missing_(std::move(missing)) {}
    void SetUp() override {
        if (missing_.empty()) return;
        std::string list;
        for (const std::string& plugin : missing_) list += (list.empty() ? "" : ", ") + plugin;
        GTEST_SKIP() << "GStreamer plugins the tests use are missing: " << list;
    }

private:
    std::vector<std::string> missing_;
};

}  // namespace

int main(int argc, char** argv) {
    // The versioned names win over the plain ones in GStreamer; neither may
    // bring in a plugin from the caller's environment.
    for (const char* name : {"GST_PLUGIN_PATH_1_0", "GST_PLUGIN_SYSTEM_PATH_1_0", "GST_REGISTRY_1_0"}) unsetenv(name);
    setenv("GST_PLUGIN_SYSTEM_PATH", BRANDOLIS_GST_TEST_PLUGINS, 1);
    setenv("GST_PLUGIN_PATH", BRANDOLIS_GST_PLUGIN_DIR, 1);
    setenv("GST_REGISTRY", BRANDOLIS_GST_REGISTRY, 1);
    // Plugins are scanned in this process rather than by a helper: a
    // sanitized plugin loads only into a sanitized program.
    setenv("GST_REGISTRY_FORK", "no", 1);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    ::testing::AddGlobalTestEnvironment(new PluginsPresent(
        brandolis::gst::testing::linkTestPlugins(BRANDOLIS_GST_SYSTEM_PLUGINS, BRANDOLIS_GST_TEST_PLUGINS)));
#if defined(__SANITIZE_ADDRESS__)
    // GLib's type system keeps the types each plugin registers for good;
    // those blocks are GStreamer's, not the element's.
    __lsan_disable();
#endif
    gst_init(&argc, &argv);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    const int result = RUN_ALL_TESTS();
    gst_deinit();
    return result;
}
