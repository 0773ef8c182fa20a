// Loads the built plugin by path, as a host does, and hands out its record.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <brandolis/brandolis.h>

namespace brandolis::testing {

// The plugin stays loaded for the whole test program, as in a host.
inline const ModuleRecord* loadPlugin() {
    static void* handle = dlopen(BRANDOLIS_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        ADD_FAILURE() << "dlopen " << BRANDOLIS_PLUGIN_PATH << ": " << dlerror();
        return nullptr;
    }
    auto query = reinterpret_cast<BrandolisQueryModule>(dlsym(handle, BRANDOLIS_QUERY_MODULE_SYMBOL));
    if (query == nullptr) {
        ADD_FAILURE() << "no " << BRANDOLIS_QUERY_MODULE_SYMBOL << " in " << BRANDOLIS_PLUGIN_PATH;
        return nullptr;
    }
    return query();
}

}  // namespace brandolis::testing
