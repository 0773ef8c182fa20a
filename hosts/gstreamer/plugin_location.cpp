// SPDX-License-Identifier: MIT
// Finding the module of the same build or installation as this plugin, the
// way `brandolis` finds the one beside the program.
#include <dlfcn.h>

#include "hosts/common/module_loader.h"
#include "hosts/gstreamer/element.h"

namespace brandolis::gst {

namespace {

std::string findDefaultModule() {
    Dl_info info{};
    // Any address inside this plugin names its file.
    if (dladdr(reinterpret_cast<void*>(&findDefaultModule), &info) == 0 || info.dli_fname == nullptr) return {};
    return host::moduleBeside(info.dli_fname, BRANDOLIS_INSTALLED_MODULE_FROM_GST_PLUGIN);
}

}  // namespace

const std::string& defaultModule() {
    static const std::string path = findDefaultModule();
    return path;
}

}  // namespace brandolis::gst
