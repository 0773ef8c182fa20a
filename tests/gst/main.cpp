// The element's tests run against the plugin of this build: GStreamer is
// pointed at it, with a registry of the tests' own, before it starts.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
    gst_init(&argc, &argv);
    const int result = RUN_ALL_TESTS();
    gst_deinit();
    return result;
}
