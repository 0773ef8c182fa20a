// The module-wide FireState.
#include "fire/fire_state.h"

#include <algorithm>

#include "fire/cell_heap.h"

namespace brandolis {

namespace {

FireState state{};

// The FireBuffer goes with the module: without this, a host that unloads the
// module and loads it again loses one buffer each time. A destructor function
// rather than a static object's destructor, which would register itself by
// running code when the module loads.
__attribute__((destructor)) void releaseFireBufferAtUnload() {
    releaseCells(state.fireBuffer);
    state.fireBuffer = nullptr;
}

}  // namespace

FireState& fireState() { return state; }

void resetFireStateForTesting() {
    releaseCells(state.fireBuffer);
    state = FireState{};
}

int32_t fireDepthFor(int32_t width, int32_t height) {
    if (int64_t(width) * height > 76800) return std::min(100, height);
    return height;
}

}  // namespace brandolis
