// SPDX-License-Identifier: MIT
// The smooth resize's row kernels compiled for AVX-512 F and BW (run only where the CPU has them).
#include <cstddef>
#include <cstdint>

#include "hosts/common/smooth_scale_paths.h"

#define BRANDOLIS_SCALE_ROWS_NAMESPACE rows_avx512
#include "hosts/common/smooth_scale_rows.h"

namespace brandolis::host {

ScaleKernels scaleKernelsAvx512() { return {rows_avx512::blendAcross, rows_avx512::blendDown}; }

}  // namespace brandolis::host
