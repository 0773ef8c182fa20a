// SPDX-License-Identifier: MIT
// FireRandom: the module's random source, one state per calling thread.
#pragma once

#include <cstdint>

namespace brandolis {

// Sets the calling thread's state. A thread that never called this starts at 1.
void fireRandomSeed(uint32_t state);

// Advances the calling thread's state (state * 214013 + 2531011, modulo 2^32)
// and returns bits 16-30 of the new state: a number from 0 to 32767.
uint32_t fireRandomDraw();

// The calling thread's state, for tests and for fast paths that draw in bulk.
uint32_t fireRandomState();

// One step of the state: state * fireRandomMultiplier + fireRandomIncrement.
constexpr uint32_t fireRandomMultiplier = 214013u;
constexpr uint32_t fireRandomIncrement = 2531011u;

// The generator's step and draw as plain functions of a state, for a loop that
// keeps the state in a local and hands it back with fireRandomSeed.
inline uint32_t fireRandomNext(uint32_t state) { return state * fireRandomMultiplier + fireRandomIncrement; }
inline uint32_t fireRandomValue(uint32_t state) { return (state >> 16) & 0x7FFFu; }

}  // namespace brandolis
