// SPDX-License-Identifier: MIT
// Loads the built plugin by path, as a host does, and hands out its record.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <brandolis/brandolis.h>

namespace brandolis::testing {

inline BrandolisQueryModule queryModuleIn(void* handle, const std::string& path) {
    auto query = reinterpret_cast<BrandolisQueryModule>(dlsym(handle, BRANDOLIS_QUERY_MODULE_SYMBOL));
    if (query == nullptr) ADD_FAILURE() << "no " << BRANDOLIS_QUERY_MODULE_SYMBOL << " in " << path;
    return query;
}

// The built plugin, loaded once and kept for the whole test program, as in a host.
inline const ModuleRecord* loadPlugin() {
    static void* handle = dlopen(BRANDOLIS_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        ADD_FAILURE() << "dlopen " << BRANDOLIS_PLUGIN_PATH << ": " << dlerror();
        return nullptr;
    }
    BrandolisQueryModule query = queryModuleIn(handle, BRANDOLIS_PLUGIN_PATH);
    return query ? query() : nullptr;
}

// A copy of the plugin under a new path, loaded as a separate module: its state
// is that of a module just loaded, whatever other tests did to theirs.
inline const ModuleRecord* loadFreshPlugin() {
    static int copies = 0;
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() /
        ("brandolis-test-" + std::to_string(getpid()) + "-" + std::to_string(++copies) + ".so");
    std::filesystem::copy_file(BRANDOLIS_PLUGIN_PATH, copy, std::filesystem::copy_options::overwrite_existing);
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::filesystem::remove(copy);  // the mapping stays while the module is loaded
    if (handle == nullptr) {
        ADD_FAILURE() << "dlopen " << copy << ": " << dlerror();
        return nullptr;
    }
    BrandolisQueryModule query = queryModuleIn(handle, copy);
    return query ? query() : nullptr;
}

}  // namespace brandolis::testing
