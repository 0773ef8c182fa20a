// The reference path: the defining pass, then every visible row copied out.
#include <cstddef>
#include <cstring>

#include "fire/frame_driver.h"
#include "fire/propagation_paths.h"

namespace brandolis {

void propagateFrameReference(const PropagationFrame& f) {
    propagateReference(f.buffer, f.width, f.height, f.fireDepth, f.rule);
    const size_t rowBytes = size_t(f.width) * sizeof(uint32_t);
    if (rowBytes == 0) return;
    for (int32_t r = 0; r < f.height; ++r) {
        std::memcpy(hostRow(f.origin, f.pitch, r), f.buffer + size_t(r) * size_t(f.width), rowBytes);
    }
}

}  // namespace brandolis
