// SPDX-License-Identifier: MIT
// The heap block behind the FireBuffer: zero-filled 32-bit cells, with a seam
// so tests can count allocations and make them fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brandolis {

// A block of `cells` zero-filled cells starting on a 64-byte boundary, or
// nullptr when memory is exhausted or the byte count does not fit in an
// address. Rows of vectors that start on a cache line never straddle two.
uint32_t* obtainCells(size_t cells);

// The cells asked of the allocator beyond a block's own: room to move the
// block onto its boundary and to keep where the allocation began.
constexpr size_t cellAlignmentSlack = 32;

// Releases a block from obtainCells; nullptr is ignored.
void releaseCells(uint32_t* block);

// Replaces the allocator; nullptr restores calloc. For tests only.
using CellAllocator = uint32_t* (*)(size_t cells);
void setCellAllocatorForTesting(CellAllocator allocator);

}  // namespace brandolis
