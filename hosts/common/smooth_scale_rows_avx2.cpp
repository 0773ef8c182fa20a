// SPDX-License-Identifier: MIT
// The smooth resize's row kernels compiled for AVX2 (the dispatch runs them only where the CPU has it).
#include <cstddef>
#include <cstdint>

#include "hosts/common/smooth_scale_paths.h"

#define BRANDOLIS_SCALE_ROWS_NAMESPACE rows_avx2
#include "hosts/common/smooth_scale_rows.h"

namespace brandolis::host {

ScaleKernels scaleKernelsAvx2() { return {rows_avx2::blendAcross, rows_avx2::blendDown}; }

}  // namespace brandolis::host
