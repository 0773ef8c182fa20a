// The module-wide FireState.
#include "fire/fire_state.h"

#include <algorithm>

#include "fire/cell_heap.h"

namespace brandolis {

namespace {
FireState state{};
}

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
