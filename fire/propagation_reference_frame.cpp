// The reference path: the defining pass, then every visible row copied out.
#include "fire/frame_driver.h"
#include "fire/propagation_paths.h"

namespace brandolis {

void propagateFrameReference(const PropagationFrame& f) {
    propagateReference(f.buffer, f.width, f.height, f.fireDepth, f.rule);
    copyRowsToHost(f.buffer, f.width, f.origin, f.pitch, 0, f.height);
}

}  // namespace brandolis
