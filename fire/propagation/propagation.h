// SPDX-License-Identifier: MIT
// The propagation pass: what a frame hands it, its interchangeable
// implementations, and the one choice among them that every frame uses. The
// pass's definition is in reference.h.
#pragma once

#include <cstdint>

#include "fire/fire_state.h"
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
    // The fire: its sizes, and the FireBuffer in the layout the path works on
    // (propagationLayout). The planes layout's ring moves on by the frame.
    FireState* fire;
    CoolingRule rule;
    uint32_t* origin;  // the host's area: row r starts at hostRow(origin, pitch, r) (fire/host_area.h)
    int32_t pitch;
};

// Runs the propagation pass on the FireBuffer and leaves every visible row of
// it in the host's area: the rows within the fire depth as the pass wrote
// them, the rows above it as the FireBuffer holds them (which are always 0).
// Writes nothing else. Every implementation gives the same pixels and the same
// FireBuffer (as fireCell reads it), bit for bit, as propagateFrameReference.
using PropagateFn = void (*)(const PropagationFrame& frame);

enum class PropagationPath {
    reference,  // the defining column-by-column pass on packed cells, then a row-by-row copy
    plain,      // row by row on planes in portable C++
    sse2,       // row by row on planes, eight cells at a time, leaving absent channels alone
    avx2,       // row by row on planes, sixteen cells at a time, leaving absent channels alone
    avx512,     // row by row on planes, thirty-two cells at a time, leaving absent channels alone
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

// Moves the width of the strips wide frames are walked in (a multiple of 32),
// so that tests can take that way with small areas; and puts it back.
void setStripColumnsForTesting(int32_t columns);
void resetStripColumnsForTesting();

// Runs the pass with the path in use.
void propagateFrame(const PropagationFrame& frame);

// The layout a path works on at a width: the reference's is packed, as is
// every path's for areas one cell wide, which go to the reference; the others
// work on planes.
FireLayout propagationLayout(PropagationPath path, int32_t width);

// The same for the path frames use.
FireLayout propagationLayoutInUse(int32_t width);

// The reload after a frame gap: the host's visible pixels become the previous
// frame's visible rows, all 32 bits in the packed layout, split into the
// ring's slots in the planes layout (bits 24-31, which take part in nothing,
// dropped). Only for a fire that reaches every visible row.
void reloadFromHost(FireState& state, const uint32_t* origin, int32_t pitch);

// Moves the FireBuffer into another layout, cell for cell as fireCell reads
// it, in a new block; for a path forced between frames. Returns false, leaving
// the state as it was, when the block cannot be had.
bool moveFireToLayout(FireState& state, FireLayout layout);

// The paths themselves; those this build lacks are not defined.
void propagateFrameReference(const PropagationFrame& frame);
void propagateFramePlain(const PropagationFrame& frame);
void propagateFrameSse2(const PropagationFrame& frame);
void propagateFrameAvx2(const PropagationFrame& frame);
void propagateFrameAvx512(const PropagationFrame& frame);

}  // namespace brandolis
