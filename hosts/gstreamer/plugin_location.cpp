// SPDX-License-Identifier: MIT
// Finding the module of the same build or installation as this plugin, the
// way `brandolis` finds the one beside the program.
#include "hosts/common/module_loader.h"
#include "hosts/gstreamer/element.h"

namespace brandolis::gst {

const std::string& defaultModule() {
    static const std::string path = host::moduleBesideThisPlugin(BRANDOLIS_INSTALLED_MODULE_FROM_GST_PLUGIN);
    return path;
}

}  // namespace brandolis::gst
