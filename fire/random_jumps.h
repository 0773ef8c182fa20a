// SPDX-License-Identifier: MIT
// FireRandom's step taken k times at once, for the ignitions that draw a
// vector's numbers together: the state after k draws is a[k] * state + c[k],
// modulo 2^32, the same numbers in the same order as one draw after another.
#pragma once

#include <cstdint>

#include "fire/fire_random.h"

namespace brandolis {

// The jumps of 0 to `lanes` draws.
template <int lanes>
struct RandomJumps {
    alignas(64) uint32_t a[lanes + 1];
    alignas(64) uint32_t c[lanes + 1];
};

// Worked out by the compiler; static, so that a vector file that uses it
// shares no copy with the rest.
template <int lanes>
static constexpr RandomJumps<lanes> randomJumpsOf() {
    RandomJumps<lanes> t{};
    t.a[0] = 1;
    for (int k = 1; k <= lanes; ++k) {
        t.a[k] = t.a[k - 1] * fireRandomMultiplier;
        t.c[k] = t.c[k - 1] * fireRandomMultiplier + fireRandomIncrement;
    }
    return t;
}

}  // namespace brandolis
