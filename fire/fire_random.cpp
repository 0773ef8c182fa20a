// FireRandom's per-thread state and its draw.
#include "fire/fire_random.h"

namespace brandolis {

namespace {
thread_local uint32_t state = 1;
}

void fireRandomSeed(uint32_t newState) { state = newState; }

uint32_t fireRandomDraw() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
}

uint32_t fireRandomState() { return state; }

}  // namespace brandolis
