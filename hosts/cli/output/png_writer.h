// SPDX-License-Identifier: MIT
// A PNG of one frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "hosts/cli/output/frame_writer.h"

namespace brandolis::host {

// A PNG of the one frame it is given.
std::unique_ptr<FrameWriter> makePngWriter(FILE* out);

}  // namespace brandolis::host
