// SPDX-License-Identifier: MIT
// Finding the module of the same build or installation as this plugin.
#include <dlfcn.h>

#include "hosts/common/module_loader.h"
#include "hosts/vlc/filter.h"

namespace brandolis::vlc {

namespace {

std::string findDefaultModule() {
    Dl_info info{};
    // Any address inside this plugin names its file.
    if (dladdr(reinterpret_cast<void*>(&findDefaultModule), &info) == 0 || info.dli_fname == nullptr) return {};
    return host::moduleBeside(info.dli_fname, BRANDOLIS_INSTALLED_MODULE_FROM_VLC_PLUGIN);
}

}  // namespace

const std::string& defaultModule() {
    static const std::string path = findDefaultModule();
    return path;
}

}  // namespace brandolis::vlc
