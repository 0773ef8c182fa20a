// The propagation pass: what a frame hands it, its interchangeable
// implementations, and the one choice among them that every frame uses. The
// pass's definition is in reference.h.
#pragma once

#include <cstdint>

#include "settings/colour_settings.h"

namespace brandolis {

// What the pass needs of the ColourSettings.
struct CoolingRule {
    uint32_t dominantShift;  // bit position of the dominant channel: 16 red, 8 green, 0 blue
    uint32_t threshold;      // a dominant mean below this cools all three channels
};

CoolingRule coolingRuleFor(const ColourSettings& colours);

// Everything one frame's pass touches.
struct PropagationFrame {
    uint32_t* buffer;   // the FireBuffer: (height + 2) x width cells
    uint32_t* scratch;  // propagationScratchCells(width) cells of working space; contents need not survive
    int32_t width;
    int32_t height;
    int32_t fireDepth;
    CoolingRule rule;
    uint32_t* origin;  // the host's area: row r starts at hostRow(origin, pitch, r) (fire/host_area.h)
    int32_t pitch;
};

// Runs the propagation pass on the FireBuffer and leaves every visible row of
// it in the host's area: the rows within the fire depth as the pass wrote
// them, the rows above it as the FireBuffer holds them (which are always 0).
// Writes nothing else. Every implementation gives the same cells and pixels,
// bit for bit, as propagateFrameReference.
using PropagateFn = void (*)(const PropagationFrame& frame);

enum class PropagationPath {
    reference,  // the defining column-by-column pass, then a row-by-row copy
    plain,      // row by row in portable C++
    sse2,       // row by row, eight cells at a time
    avx2,       // row by row, sixteen cells at a time, leaving absent channels alone
    avx512,     // row by row, thirty-two cells at a time, leaving absent channels alone
};

inline constexpr PropagationPath allPropagationPaths[] = {PropagationPath::reference, PropagationPath::plain,
                                                          PropagationPath::sse2, PropagationPath::avx2,
                                                          PropagationPath::avx512};

// "reference", "plain", "sse2", "avx2" or "avx512".
const char* propagationPathName(PropagationPath path);

// Whether this build has the path and this CPU can run it.
bool propagationPathAvailable(PropagationPath path);

// The path frames use: the CPU's best unless one is forced. The choice is made
// once, at the first frame, not when the module loads.
PropagationPath propagationPathInUse();

// Forces a path, for tests and benchmarks. Returns false, changing nothing,
// when the path is not available.
bool setPropagationPathForTesting(PropagationPath path);

// Goes back to the CPU's best path.
void resetPropagationPathForTesting();

// Moves the size from which the rows above the fire are zeroed with streaming
// stores as the fire's rows are worked out (16 MiB of zeros), so that tests
// can take that way with small areas; and puts it back.
void setStreamZerosFromBytesForTesting(uint64_t bytes);
void resetStreamZerosFromBytesForTesting();

// Runs the pass with the path in use.
void propagateFrame(const PropagationFrame& frame);

// Cells of working space every path may use, for an area of this width (the
// same for every path, so that forcing a path needs no new block).
uint64_t propagationScratchCells(int32_t width);

// The paths themselves; those this build lacks are not defined.
void propagateFrameReference(const PropagationFrame& frame);
void propagateFramePlain(const PropagationFrame& frame);
void propagateFrameSse2(const PropagationFrame& frame);
void propagateFrameAvx2(const PropagationFrame& frame);
void propagateFrameAvx512(const PropagationFrame& frame);

}  // namespace brandolis
