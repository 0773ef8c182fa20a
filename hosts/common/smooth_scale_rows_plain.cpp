// SPDX-License-Identifier: MIT
// The smooth resize's row kernels compiled for the build's own target.
#include <cstddef>
#include <cstdint>

#include "hosts/common/smooth_scale_paths.h"

#define BRANDOLIS_SCALE_ROWS_NAMESPACE rows_plain
#include "hosts/common/smooth_scale_rows.h"

namespace brandolis::host {

ScaleKernels scaleKernelsPlain() { return {rows_plain::blendAcross, rows_plain::blendDown}; }

}  // namespace brandolis::host
