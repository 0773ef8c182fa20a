// SPDX-License-Identifier: MIT
// FireRandom's per-thread state and its draw.
#include "fire/fire_random.h"

namespace brandolis {

namespace {
thread_local uint32_t state = 1;
}

void fireRandomSeed(uint32_t newState) { state = newState; }

uint32_t fireRandomDraw() {
    state = fireRandomNext(state);
    return fireRandomValue(state);
}

uint32_t fireRandomState() { return state; }

}  // namespace brandolis
