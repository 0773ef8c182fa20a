// SPDX-License-Identifier: MIT
// The smooth resize's paths: the definition, the row kernels each path runs,
// and the way tests and benchmarks force one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brandolis::host {

// The definition scaleSmoothly is held to, byte for byte, on every path.
void scaleSmoothlyReference(const uint32_t* from, int32_t fromWidth, int32_t fromHeight, int32_t fromPitch,
                            uint32_t* to, int32_t toWidth, int32_t toHeight, int32_t toPitch);

// Where output pixel x takes its colour from, one array each, so that vector
// code loads them as it loads pixels: the source pixels near[x] and far[x],
// and far's weight out of 256.
struct ScaleTaps {
    const int32_t* near;
    const int32_t* far;
    const uint32_t* weight;
};

// One source row (`fromWidth` pixels, none read past them) blended across to
// the output's width: planes of red, green and blue, each `width` values of
// channel × 256.
using BlendAcross = void (*)(const uint32_t* in, int32_t fromWidth, ScaleTaps taps, size_t width, uint16_t* planes);
// One output row from two rows of planes, `weight` (0 to 256) of bottom's.
using BlendDown = void (*)(const uint16_t* top, const uint16_t* bottom, size_t width, uint32_t weight, uint32_t* out);

struct ScaleKernels {
    BlendAcross across;
    BlendDown down;
};

// The same loops, compiled for each instruction set; the wider ones exist on
// x86 only, and run only where the CPU has them.
ScaleKernels scaleKernelsPlain();
ScaleKernels scaleKernelsAvx2();
ScaleKernels scaleKernelsAvx512();

enum class SmoothScalePath { Reference, Plain, Avx2, Avx512 };

// Which path scaleSmoothly takes: the widest this CPU runs, unless forced.
SmoothScalePath smoothScalePathInUse();
// False, and nothing changed, when this build or this CPU lacks the path.
bool setSmoothScalePathForTesting(SmoothScalePath path);
void resetSmoothScalePathForTesting();

}  // namespace brandolis::host
