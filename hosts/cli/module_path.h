// SPDX-License-Identifier: MIT
// Which module the program loads when the user names none.
#pragma once

#include <string>

namespace brandolis::host {

// The module built or installed beside this program: ../module/brandolis.so in
// the build tree, the plugin directory of the installed tree otherwise.
// A UsageError when neither exists.
std::string defaultModulePath();

}  // namespace brandolis::host
