// SPDX-License-Identifier: MIT
// The element's tests run against the plugin of this build and the few
// system plugins they use, with a registry of the tests' own, before
// GStreamer starts.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdio>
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
    // Without a plugin some test needs, a pipeline would fail for the
    // machine's sake: the program skips as a whole (77, ctest's skip code
    // here), saying what to install.
    const std::vector<std::string> missing =
        brandolis::gst::testing::linkTestPlugins(BRANDOLIS_GST_SYSTEM_PLUGINS, BRANDOLIS_GST_TEST_PLUGINS);
    for (const std::string& plugin : missing)
        std::fprintf(stderr, "a GStreamer plugin the tests use is missing: %s\n", plugin.c_str());
    if (!missing.empty()) return 77;
    // The registry's build is leak-checked like the rest: only the plugins
    // above load, and a block one of them loses is a finding.
    gst_init(&argc, &argv);
    const int result = RUN_ALL_TESTS();
    gst_deinit();
    return result;
}
