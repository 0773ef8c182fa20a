// SPDX-License-Identifier: MIT
// The element's tests run against the plugin of this build: GStreamer is
// pointed at it, with a registry of the tests' own, before it starts.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
    const char* before = std::getenv("GST_PLUGIN_PATH");
    const std::string path = std::string(BRANDOLIS_GST_PLUGIN_DIR) + (before != nullptr ? std::string(":") + before : "");
    setenv("GST_PLUGIN_PATH", path.c_str(), 1);
    setenv("GST_REGISTRY", BRANDOLIS_GST_REGISTRY, 1);
    // Plugins are scanned in this process rather than by a helper: a
    // sanitized plugin loads only into a sanitized program.
    setenv("GST_REGISTRY_FORK", "no", 1);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // Building the registry loads every plugin on the system, and some keep
    // blocks of their own for good; those are theirs, not the element's.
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
