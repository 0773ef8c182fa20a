// SPDX-License-Identifier: MIT
// The only GStreamer plugins the element's tests see, linked into a folder of
// their own: whatever else a machine has installed cannot load, change which
// decoder a pipeline picks, or slow the registry's first build.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace brandolis::gst::testing {

struct TestPlugin {
    const char* name;     // libgst<name>.so
    const char* package;  // the Debian package that brings it
};

// Add a plugin here when a test needs an element no plugin below has;
// docs/testing.md says which tests need which.
inline const std::vector<TestPlugin>& testPlugins() {
    static const std::vector<TestPlugin> plugins = {
        {"coreelements", "libgstreamer1.0-0"},  // fakesink, filesrc, queue, tee, capsfilter, identity
        {"app", "gstreamer1.0-plugins-base"},   // appsrc
        {"audiotestsrc", "gstreamer1.0-plugins-base"},
        {"audioconvert", "gstreamer1.0-plugins-base"},
        {"audioresample", "gstreamer1.0-plugins-base"},      // playbin's audio path
        {"volume", "gstreamer1.0-plugins-base"},             // playbin's audio path
        {"videoconvertscale", "gstreamer1.0-plugins-base"},  // videoscale, videoconvert
        {"playback", "gstreamer1.0-plugins-base"},           // decodebin, playbin
        {"typefindfunctions", "gstreamer1.0-plugins-base"},  // decodebin telling a file's type
        {"ogg", "gstreamer1.0-plugins-base"},
        {"vorbis", "gstreamer1.0-plugins-base"},
        {"wavparse", "gstreamer1.0-plugins-good"},
        {"audioparsers", "gstreamer1.0-plugins-good"},  // flacparse
        {"flac", "gstreamer1.0-plugins-good"},
        {"videofilter", "gstreamer1.0-plugins-good"},  // playbin's colour balance
    };
    return plugins;
}

// Makes folder hold a link to each test plugin found in systemDir, and
// nothing else a plugin scan would take; returns the plugins missing, as
// "libgst<name>.so (package)". Several test programs may run it at once: a
// link is made under a private name and renamed into place.
inline std::vector<std::string> linkTestPlugins(const std::filesystem::path& systemDir,
                                                const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    std::vector<std::string> missing;
    std::set<std::string> wanted;
    for (const TestPlugin& plugin : testPlugins()) {
        const std::string file = std::string("libgst") + plugin.name + ".so";
        const fs::path target = systemDir / file;
        const fs::path link = folder / file;
        if (!fs::exists(target)) {
            fs::remove(link, ignored);
            missing.push_back(file + " (" + plugin.package + ")");
            continue;
        }
        wanted.insert(file);
        if (fs::read_symlink(link, ignored) == target) continue;
        // The private name does not end in .so, so a scan meanwhile skips it.
        const fs::path scratch = folder / ("." + file + "." + std::to_string(getpid()));
        fs::remove(scratch, ignored);
        fs::create_symlink(target, scratch);
        fs::rename(scratch, link);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".so") && wanted.count(name) == 0) fs::remove(entry.path(), ignored);
    }
    return missing;
}

}  // namespace brandolis::gst::testing
