// Zero-filled cell blocks from the C heap.
#include "fire/cell_heap.h"

#include <cstdlib>

namespace brandolis {

namespace {

uint32_t* callocCells(size_t cells) {
    return static_cast<uint32_t*>(std::calloc(cells, sizeof(uint32_t)));
}

CellAllocator allocator = nullptr;

}  // namespace

uint32_t* obtainCells(size_t cells) {
    if (cells > SIZE_MAX / sizeof(uint32_t)) return nullptr;
    return allocator ? allocator(cells) : callocCells(cells);
}

void releaseCells(uint32_t* block) { std::free(block); }

void setCellAllocatorForTesting(CellAllocator newAllocator) { allocator = newAllocator; }

}  // namespace brandolis
