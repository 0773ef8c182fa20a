// SPDX-License-Identifier: MIT
// The default module, found from the program's own path. Only a program may
// ask /proc/self/exe: inside a plugin it names whoever loaded the plugin.
#include "hosts/cli/module_path.h"

#include <filesystem>

#include "hosts/common/host_error.h"
#include "hosts/common/module_loader.h"

namespace brandolis::host {

namespace fs = std::filesystem;

std::string defaultModulePath() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) throw UsageError("cannot find this program's own path; name a module with --module PATH");
    const std::string found = moduleBeside(self.string(), BRANDOLIS_INSTALLED_MODULE_FROM_BIN);
    if (found.empty())
        throw UsageError("no brandolis.so found beside " + self.string() + "; name a module with --module PATH");
    return found;
}

}  // namespace brandolis::host
