// SPDX-License-Identifier: MIT
// The fire's kernels for each path in one record: the seed row's ignition and
// the propagation pass, chosen together and once.
#pragma once

#include "fire/ignition.h"
#include "fire/propagation/propagation.h"

namespace brandolis {

// What a frame runs. The records are constant, one per path this build has;
// a frame reads the one in use once and calls through it.
struct FireKernels {
    PropagationPath path;
    IgniteFn ignite;
    PropagateFn propagate;
};

// The record frames use: the CPU's best, chosen at the first call (not when
// the module loads), unless a path is forced (setPropagationPathForTesting).
const FireKernels& fireKernels();

// A path's record, or nullptr where this build lacks the path. The CPU may
// still lack it (propagationPathAvailable).
const FireKernels* fireKernelsFor(PropagationPath path);

}  // namespace brandolis
