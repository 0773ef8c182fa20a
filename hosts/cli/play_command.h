// SPDX-License-Identifier: MIT
// `brandolis play`: the fire live in a window, driven by the audio being heard
// or by a capture device.
#pragma once

#include <string>
#include <vector>

#include "hosts/cli/arguments.h"

namespace brandolis::host {

int runPlay(const std::vector<std::string>& args);

}  // namespace brandolis::host
