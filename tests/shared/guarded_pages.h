// SPDX-License-Identifier: MIT
// Host memory fenced by inaccessible pages, so any access outside it faults at once.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <brandolis/brandolis.h>

namespace brandolis::testing {

// A stretch of address space that starts out inaccessible; parts of it are then
// opened page by page. Reserving costs no memory, so a span of many gigabytes
// with a few open pages models a host area whose rows lie far apart.
class AddressSpan {
public:
    explicit AddressSpan(size_t bytes) : size_(roundUp(bytes)) {
        void* p = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("cannot reserve address space");
        base_ = static_cast<uint8_t*>(p);
    }
    ~AddressSpan() { munmap(base_, size_); }
    AddressSpan(const AddressSpan&) = delete;
    AddressSpan& operator=(const AddressSpan&) = delete;

    static size_t pageSize() { return size_t(sysconf(_SC_PAGESIZE)); }
    static size_t roundUp(size_t bytes) { return (bytes + pageSize() - 1) / pageSize() * pageSize(); }

    uint8_t* base() const { return base_; }
    size_t size() const { return size_; }

    // Makes the pages covering [offset, offset + length) readable and writable.
    void open(size_t offset, size_t length) { protect(offset, length, PROT_READ | PROT_WRITE); }
    void openReadOnly(size_t offset, size_t length) { protect(offset, length, PROT_READ); }
    // Makes them inaccessible again; their contents stay.
    void close(size_t offset, size_t length) { protect(offset, length, PROT_NONE); }

private:
    void protect(size_t offset, size_t length, int prot) {
        const size_t first = offset / pageSize() * pageSize();
        const size_t last = roundUp(offset + length);
        if (length == 0) return;
        if (mprotect(base_ + first, last - first, prot) != 0) throw std::runtime_error("mprotect failed");
    }

    size_t size_;
    uint8_t* base_;
};

// Which end of the area touches an inaccessible page: the word after the last
// pixel in memory, or the word before the first. Between them the two catch a
// stray access on either side.
enum class Fence { after, before };

// A host pixel area of width x height pixels with the given pitch, whose rows
// alone are open. Everything else on their pages is filled with a marker, so
// stray writes between rows show too; everything off those pages faults.
class GuardedArea {
public:
    GuardedArea(int32_t width, int32_t height, int32_t pitch, Fence fence, uint32_t marker = 0xDEADBEEFu)
        : width(width), height(height), pitch(pitch), marker_(marker) {
        // Rows as word offsets from origin; the span runs from the lowest word
        // of any row to just past the highest.
        const int64_t rows = std::max<int64_t>(height, 1);
        const int64_t last = (rows - 1) * int64_t(pitch);
        const int64_t low = std::min<int64_t>(0, last);
        const int64_t high = std::max<int64_t>(0, last) + std::max<int32_t>(width, 1);
        const size_t spanBytes = size_t(high - low) * sizeof(uint32_t);
        const size_t page = AddressSpan::pageSize();
        span_ = std::make_unique<AddressSpan>(spanBytes + 2 * page);
        // With the fence after, the span's end meets the last page's end.
        const size_t start = fence == Fence::after ? page + AddressSpan::roundUp(spanBytes) - spanBytes : page;
        origin = reinterpret_cast<uint32_t*>(span_->base() + start - size_t(low) * sizeof(uint32_t));
        for (int64_t r = 0; r < rows; ++r) {
            const size_t rowStart = start + size_t(r * pitch - low) * sizeof(uint32_t);
            openPages(rowStart, size_t(std::max<int32_t>(width, 1)) * sizeof(uint32_t));
        }
        for (auto [offset, length] : open_) std::fill_n(words(offset), length / 4, marker_);
    }

    uint32_t* row(int32_t r) const {
        const uintptr_t offset = uintptr_t(intptr_t(r)) * uintptr_t(intptr_t(pitch)) * sizeof(uint32_t);
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(origin) + offset);
    }
    uint32_t& at(int32_t r, int32_t x) const { return row(r)[x]; }

    // Whether every open word outside the area's pixels still holds the marker.
    bool outsideUntouched() const {
        std::vector<uint32_t*> pixels;
        for (int32_t r = 0; r < height; ++r)
            for (int32_t x = 0; x < width; ++x) pixels.push_back(&at(r, x));
        std::sort(pixels.begin(), pixels.end());
        for (auto [offset, length] : open_) {
            for (uint32_t* w = words(offset); w < words(offset + length); ++w) {
                if (*w != marker_ && !std::binary_search(pixels.begin(), pixels.end(), w)) return false;
            }
        }
        return true;
    }

    // Makes the whole area inaccessible, so the module must not touch it any more.
    void shut() {
        for (auto [offset, length] : open_) span_->close(offset, length);
    }

    const int32_t width, height, pitch;
    uint32_t* origin;

private:
    uint32_t* words(size_t offset) const { return reinterpret_cast<uint32_t*>(span_->base() + offset); }

    void openPages(size_t offset, size_t length) {
        const size_t page = AddressSpan::pageSize();
        const size_t first = offset / page * page;
        const size_t last = AddressSpan::roundUp(offset + length);
        span_->open(first, last - first);
        // Merge with the previous range where the pages touch or overlap.
        for (auto& range : open_) {
            if (first <= range.first + range.second && last >= range.first) {
                const size_t lo = std::min(range.first, first);
                range.second = std::max(range.first + range.second, last) - lo;
                range.first = lo;
                return;
            }
        }
        open_.push_back({first, last - first});
    }

    uint32_t marker_;
    std::unique_ptr<AddressSpan> span_;
    std::vector<std::pair<size_t, size_t>> open_;  // open pages, as (offset, length) in bytes
};

// A FrameData record of which only the two level arrays can be touched, and
// only read: the bytes before them (Fence::before) or after them
// (Fence::after) lie on an inaccessible page, and the arrays' page is read-only.
class GuardedLevels {
public:
    explicit GuardedLevels(Fence fence) : span_(3 * AddressSpan::pageSize()) {
        const size_t page = AddressSpan::pageSize();
        levelsAt_ = fence == Fence::before ? page : 2 * page - levelBytes;
        frameData = span_.base() + levelsAt_ - BRANDOLIS_FIRST_LEVELS_OFFSET;
        set(0, 0);
    }

    // Fills the first array with `first` and the second with `second`.
    void set(uint8_t first, uint8_t second) {
        span_.open(levelsAt_, levelBytes);
        std::fill_n(span_.base() + levelsAt_, BRANDOLIS_LEVEL_COUNT, first);
        std::fill_n(span_.base() + levelsAt_ + BRANDOLIS_LEVEL_COUNT, BRANDOLIS_LEVEL_COUNT, second);
        span_.openReadOnly(levelsAt_, levelBytes);
    }

    const uint8_t* frameData;

private:
    static constexpr size_t levelBytes = 2 * BRANDOLIS_LEVEL_COUNT;
    AddressSpan span_;
    size_t levelsAt_;
};

}  // namespace brandolis::testing
