// SPDX-License-Identifier: MIT
// `brandolis info`: what a module's record says, and a checksum of its first
// frame so two builds can be compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/module_loader.h"

namespace brandolis::host {

// FNV-1a over the pixels of the first 16 × 4 frame after start (levels 0, no
// settings loaded), each pixel as four bytes, low byte first.
uint64_t firstFrameChecksum(const LoadedModule& module);

int runInfo(const std::vector<std::string>& args);

}  // namespace brandolis::host
