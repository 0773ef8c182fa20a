// SPDX-License-Identifier: MIT
// Finding the module of the same build or installation as this plugin.
#include "hosts/common/module_loader.h"
#include "hosts/obs/fire_source.h"

namespace brandolis::obs {

const std::string& defaultModule() {
    static const std::string path = host::moduleBesideThisPlugin(BRANDOLIS_INSTALLED_MODULE_FROM_OBS_PLUGIN);
    return path;
}

}  // namespace brandolis::obs
