// SPDX-License-Identifier: MIT
// xorshift32: a small fixed generator that gives the same numbers on every
// platform and word size, for test data that must agree between builds.
#pragma once

#include <cstdint>

namespace brandolis::testing {

struct Xorshift32 {
    uint32_t state;  // never 0
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

}  // namespace brandolis::testing
