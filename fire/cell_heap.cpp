// SPDX-License-Identifier: MIT
// Zero-filled cell blocks from the C heap.
#include "fire/cell_heap.h"

#include <cstdlib>

namespace brandolis {

namespace {

uint32_t* callocCells(size_t cells) { return static_cast<uint32_t*>(std::calloc(cells, sizeof(uint32_t))); }

CellAllocator allocator = nullptr;

constexpr uintptr_t blockAlignment = 64;
static_assert(cellAlignmentSlack * sizeof(uint32_t) >= blockAlignment + sizeof(void*));

}  // namespace

uint32_t* obtainCells(size_t cells) {
    if (cells > SIZE_MAX / sizeof(uint32_t) - cellAlignmentSlack) return nullptr;
    const size_t asked = cells + cellAlignmentSlack;
    uint32_t* start = allocator ? allocator(asked) : callocCells(asked);
    if (start == nullptr) return nullptr;
    // The allocation's own start goes just before the block: any allocator
    // aligns it for a pointer, and the slack leaves room for one and for the
    // move to the boundary.
    const uintptr_t at = reinterpret_cast<uintptr_t>(start);
    const uintptr_t block = (at + sizeof(void*) + blockAlignment - 1) & ~(blockAlignment - 1);
    reinterpret_cast<void**>(block)[-1] = start;
    return reinterpret_cast<uint32_t*>(block);
}

void releaseCells(uint32_t* block) {
    if (block != nullptr) std::free(reinterpret_cast<void**>(block)[-1]);
}

void setCellAllocatorForTesting(CellAllocator newAllocator) { allocator = newAllocator; }

}  // namespace brandolis
