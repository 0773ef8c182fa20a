// SPDX-License-Identifier: MIT
// Zero rows for the visible rows above the fire depth, written past the caches:
// what the vector paths do with rows too many to be worth keeping in cache.
#pragma once

#include <cstdint>

#include "fire/propagation/rows.h"

namespace brandolis {

// Writes zeros into `rows` host rows from row 0, `width` pixels each, with
// streaming stores. Needs SSE2.
void clearRowsStreaming(uint32_t* origin, int32_t pitch, int32_t width, int32_t rows);

// Writes the rest of a ZeroStream with streaming stores and fences them all.
// Needs SSE2.
void finishZeroStream(ZeroStream& zeros);

}  // namespace brandolis
