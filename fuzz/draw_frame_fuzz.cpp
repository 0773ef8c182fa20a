// SPDX-License-Identifier: MIT
// Fuzzes drawFrame with frame sequences from a hostile host: any size, pitch,
// levels and pause, an area that moves every frame, memory that runs out.
//
// Each frame's host area is allocated to the exact extent of its rows, with
// the words between rows poisoned, and the FrameData has everything but its
// two level arrays poisoned, so AddressSanitizer reports any access outside
// the area, the FrameData or the FireBuffer. A word between rows that shares
// an 8-byte granule with a pixel cannot be poisoned; a marker in it catches
// writes there instead.
//
// The first input byte picks one of the fast propagation paths this machine
// has; the whole sequence then runs again on the reference path, and every
// frame (picture, FireBuffer and random state) must come out the same.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <brandolis/brandolis.h>

#include "fire/cell_heap.h"
#include "fire/clock.h"
#include "fire/fire_random.h"
#include "fire/fire_state.h"
#include "fire/frame_driver.h"
#include "fire/propagation/propagation.h"
#include "fuzz/fuzz_input.h"
#include "settings/colour_settings.h"

namespace {

using namespace brandolis;
using brandolis::fuzzing::FuzzInput;

[[noreturn]] void fail(const char* what, int32_t w, int32_t h, int32_t pitch) {
    std::fprintf(stderr, "drawFrame fuzz: %s (area %d x %d, pitch %d)\n", what, w, h, pitch);
    std::abort();
}

// The clock the driver reads: moved only by the input.
ClockReading now{};
ClockReading fuzzClock() { return now; }

void advanceClock(uint32_t ms) {
    const uint64_t total = uint64_t(now.milliseconds) + ms;
    now.seconds = int32_t(uint32_t(now.seconds) + uint32_t(total / 1000));
    now.milliseconds = uint16_t(total % 1000);
}

void setClockBack(uint32_t ms) {
    const int64_t total = int64_t(now.milliseconds) - ms;
    const int64_t seconds = total >= 0 ? 0 : (-total + 999) / 1000;
    now.seconds = int32_t(uint32_t(now.seconds) - uint32_t(seconds));
    now.milliseconds = uint16_t(total + seconds * 1000);
}

// The heap behind the FireBuffer: refuses what a fuzzer's huge sizes would
// ask for, and fails on request, so every path past a refusal is exercised.
// What is refused goes by the area's packed cells, not by the block asked
// for: the fast paths keep far fewer cells than the reference for a large
// area, and both must be refused the same areas.
constexpr size_t cellLimit = size_t(1) << 17;
bool failNextAllocation = false;
bool areaFits = true;  // the area of the frame being drawn has at most cellLimit packed cells

uint32_t* boundedCells(size_t cells) {
    // Nor more than 32 times an area's packed cells: the planes of the
    // narrowest areas come nearest, at 24 times; refused, a fast path's frame
    // would differ from the reference's.
    if (failNextAllocation || !areaFits || cells > 32 * cellLimit) {
        failNextAllocation = false;
        return nullptr;
    }
    return static_cast<uint32_t*>(std::calloc(cells, sizeof(uint32_t)));
}

constexpr uint32_t gapMarker = 0x5A5A5A5Au;

// The harness's own loops over pixels give the fuzzer nothing to learn from
// and would only slow it down: they go without coverage feedback.
#if defined(__clang__)
#define WITHOUT_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define WITHOUT_COVERAGE
#endif

// A host area of exactly the words its rows span.
struct Area {
    Area(int32_t width, int32_t height, int32_t pitch) : width(width), height(height), pitch(pitch) {
        const int64_t rows = height > 0 ? height : 1;
        const int64_t last = (rows - 1) * int64_t(pitch);
        low = last < 0 ? last : 0;
        const int64_t high = (last > 0 ? last : 0) + (width > 0 ? width : 1);
        words = size_t(high - low);
        block.reset(new uint32_t[words]);
        std::fill_n(block.get(), words, gapMarker);
        origin = block.get() - low;
    }
    ~Area() { unpoison(); }

    uint32_t* row(int32_t r) const { return origin + int64_t(r) * pitch; }

    // Everything but the rows becomes unaddressable, or addressable again.
    void poisonGaps() const {
        ASAN_POISON_MEMORY_REGION(block.get(), words * sizeof(uint32_t));
        for (int32_t r = 0; r < height; ++r) ASAN_UNPOISON_MEMORY_REGION(row(r), size_t(width) * sizeof(uint32_t));
    }
    void unpoison() const { ASAN_UNPOISON_MEMORY_REGION(block.get(), words * sizeof(uint32_t)); }

    // A host picture with bits 24-31 set, so that an unwritten pixel shows.
    WITHOUT_COVERAGE void paint(uint32_t seed) const {
        for (int32_t r = 0; r < height; ++r) {
            uint32_t* p = row(r);
            for (int32_t x = 0; x < width; ++x)
                p[x] = (seed ^ (uint32_t(r) * 7919u + uint32_t(x) * 104729u) >> 8) | 0x01000000u;
        }
    }

    WITHOUT_COVERAGE bool everyPixelWrittenClean() const {
        uint32_t high = 0;
        for (int32_t r = 0; r < height; ++r) {
            const uint32_t* p = row(r);
            for (int32_t x = 0; x < width; ++x) high |= p[x];
        }
        return (high >> 24) == 0;
    }

    // Whether every word between the rows still holds the marker (rows may overlap).
    WITHOUT_COVERAGE bool gapsIntact() const {
        std::vector<uint8_t> pixel(words, 0);
        for (int32_t r = 0; r < height; ++r) std::fill_n(pixel.begin() + (int64_t(r) * pitch - low), width, uint8_t(1));
        bool intact = true;
        for (size_t i = 0; i < words; ++i) intact &= pixel[i] != 0 || block[i] == gapMarker;
        return intact;
    }

    int32_t width, height, pitch;
    int64_t low;
    size_t words;
    std::unique_ptr<uint32_t[]> block;
    uint32_t* origin;
};

// A FrameData record of which only the level arrays are addressable. The
// arrays start 8-aligned so that the poisoned prefix ends exactly at them.
struct FrameData {
    static constexpr size_t lead = 4;  // 1028 + 4 is a multiple of 8
    FrameData() : block(new uint8_t[lead + BRANDOLIS_FRAME_DATA_MIN_SIZE]) {
        record = block.get() + lead;
        std::memset(record, 0, BRANDOLIS_FRAME_DATA_MIN_SIZE);
        ASAN_POISON_MEMORY_REGION(block.get(), lead + BRANDOLIS_FIRST_LEVELS_OFFSET);
    }
    ~FrameData() { ASAN_UNPOISON_MEMORY_REGION(block.get(), lead + BRANDOLIS_FIRST_LEVELS_OFFSET); }

    void fill(FuzzInput& in) {
        uint8_t* levels = record + BRANDOLIS_FIRST_LEVELS_OFFSET;
        const uint8_t kind = in.byte();
        if (kind < 128) {
            std::memset(levels, kind * 2, 2 * BRANDOLIS_LEVEL_COUNT);  // one level everywhere
            return;
        }
        // A short pattern repeated; its peak can sit at any index.
        const std::string_view pattern = in.take(1 + kind % 16);
        if (pattern.empty()) return;
        for (size_t k = 0; k < 2 * BRANDOLIS_LEVEL_COUNT; ++k) levels[k] = uint8_t(pattern[k % pattern.size()]);
    }

    std::unique_ptr<uint8_t[]> block;
    uint8_t* record;
};

// Sizes: mostly small (from negative to a few dozen), sometimes large enough
// for the fire depth to stop at 100 rows, sometimes beyond any memory.
int32_t smallSize(FuzzInput& in, int32_t largest) { return int32_t(in.below(uint32_t(largest) + 4)) - 3; }

void chooseSize(FuzzInput& in, int32_t& w, int32_t& h) {
    const uint8_t kind = in.byte();
    if (kind < 232) {
        w = smallSize(in, 48);
        h = smallSize(in, 24);
    } else if (kind < 244) {
        // Either side of 76,800 pixels, where the fire depth stops at 100 rows.
        w = int32_t(in.below(41)) + 300;
        h = int32_t(in.below(21)) + 240;
    } else {
        // Sides whose products overflow, paired with each other or with a
        // small side. Most buffers are refused; the few that fit are drawn.
        static constexpr int32_t huge[] = {INT32_MAX, INT32_MAX - 1, INT32_MAX - 2, INT32_MIN,
                                           65536,     65534,         46341,         1 << 21};
        w = kind & 1 ? huge[in.below(8)] : smallSize(in, 8);
        h = kind & 2 ? huge[in.below(8)] : smallSize(in, 8);
        if ((kind & 3) == 0) w = huge[in.below(8)];
    }
}

int32_t choosePitch(FuzzInput& in, int32_t w, int32_t h) {
    const uint8_t kind = in.byte();
    const int64_t slack = kind >> 3;
    const int64_t span = w > 0 ? w : 0;
    // Pitches that do not fit wrap; only areas too large to draw get them.
    auto wrap = [](int64_t p) { return int32_t(uint32_t(uint64_t(p))); };
    switch (kind & 7) {
        case 0:
        case 1:
        case 2: return wrap(span);
        case 3: return wrap(span + slack);
        case 4: return wrap(-span);
        case 5: return wrap(-(span + slack));
        case 6: return wrap(slack - 16);  // overlapping rows, or none at all
        default:
            // Far-apart rows only where there is a single row.
            if (h <= 1) return kind & 8 ? INT32_MAX : INT32_MIN;
            return wrap(span + slack);
    }
}

void chooseColours(FuzzInput& in) {
    ColourSettings c{};
    c.red = in.byte();
    c.green = in.byte();
    c.blue = in.byte();
    c.seedColour = (in.word() & 0x00FFFFFFu);
    c.customColour = in.byte() & 1;
    c.dominantChannel = in.below(3);
    c.channelPeak = in.byte();
    setColourSettingsForTesting(c);
}

void pause(FuzzInput& in) {
    switch (in.below(8)) {
        case 0: break;
        case 1:
        case 2: advanceClock(in.below(101)); break;            // no frame gap
        case 3: advanceClock(100 + in.below(3)); break;        // around the edge
        case 4: advanceClock(101 + in.word() % 10000); break;  // a gap
        case 5: setClockBack(1 + in.word() % 100000); break;   // the clock set back
        case 6: advanceClock(in.word()); break;                // anything, even 2^32 - 1
        default: now = {int32_t(in.word()), uint16_t(in.below(250) * 4)}; break;
    }
}

// What must hold of the FireBuffer after any frame.
WITHOUT_COVERAGE void checkFireState(int32_t w, int32_t h, int32_t pitch) {
    const FireState& s = fireState();
    if ((s.fireBuffer == nullptr) != (s.cachedWidth == 0 && s.cachedHeight == 0)) {
        fail("a remembered size without a buffer, or a buffer without one", w, h, pitch);
    }
    if (s.fireBuffer == nullptr || s.cachedWidth == 0) return;
    if (s.fireDepth < 0 || s.fireDepth > s.cachedHeight || s.rowCount != s.cachedHeight + 2) {
        fail("fire depth or row count out of range", w, h, pitch);
    }
    const int32_t width = s.cachedWidth;
    for (int32_t x = 0; x < width; ++x) {
        if (fireCell(s, s.cachedHeight + 1, x) != 0) fail("the floor row was written", w, h, pitch);
        const bool edge = x < 2 || x + 2 >= width;
        if (edge && fireCell(s, s.cachedHeight, x) != 0) fail("a seed-row edge cell was written", w, h, pitch);
    }
}

// A digest of what a frame left: the host's picture, every cell of the
// FireBuffer and the random state.
WITHOUT_COVERAGE uint64_t digest(const Area* area) {
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
    if (area != nullptr) {
        for (int32_t r = 0; r < area->height; ++r)
            for (int32_t x = 0; x < area->width; ++x) mix(area->row(r)[x]);
    }
    // An area of no width may still be remembered with a height of two
    // thousand million rows and a block of one cell: it has no cells to mix.
    const FireState& s = fireState();
    if (s.fireBuffer != nullptr && s.cachedWidth > 0) {
        for (int32_t r = 0; r < s.rowCount; ++r)
            for (int32_t x = 0; x < s.cachedWidth; ++x) mix(fireCell(s, r, x));
    }
    mix(fireRandomState());
    return hash;
}

uint64_t runFrame(FuzzInput& in, FrameData& frameData, int32_t& w, int32_t& h, int32_t& pitch) {
    const uint8_t op = in.byte();
    if (op & 1) chooseSize(in, w, h);
    if (op & 2) pitch = choosePitch(in, w, h);
    if (op & 4) frameData.fill(in);
    if (op & 8) chooseColours(in);
    if (op & 16) fireRandomSeed(op & 32 ? in.word() : 1);
    if (op & 64) failNextAllocation = true;
    pause(in);

    areaFits = uint64_t(w) * (uint64_t(h) + 2) <= cellLimit;
    const bool drawable = w > 0 && h > 0 && areaFits;
    if (!drawable) {
        if (drawFrame(nullptr, w, h, pitch, frameData.record) != 1) fail("result other than 1", w, h, pitch);
        checkFireState(w, h, pitch);
        return digest(nullptr);
    }

    // A pitch kept from a far larger area would spread this one over
    // gigabytes; such a host keeps its rows together instead.
    const int64_t reach = int64_t(h - 1) * (pitch < 0 ? -int64_t(pitch) : int64_t(pitch));
    if (reach > int64_t(cellLimit)) pitch = w;

    // A new area every frame: the host may move it between calls.
    Area area(w, h, pitch);
    area.paint(in.word());
    const std::vector<uint32_t> before(area.block.get(), area.block.get() + area.words);
    area.poisonGaps();

    if (drawFrame(area.origin, w, h, pitch, frameData.record) != 1) fail("result other than 1", w, h, pitch);
    checkFireState(w, h, pitch);

    const FireState& s = fireState();
    const bool drawn = s.fireBuffer != nullptr && s.cachedWidth == w && s.cachedHeight == h;
    if (drawn && !area.everyPixelWrittenClean())
        fail("a pixel left unwritten, or written with bits 24-31", w, h, pitch);
    area.unpoison();
    if (!drawn && !std::equal(before.begin(), before.end(), area.block.get())) {
        fail("a skipped frame wrote to the area", w, h, pitch);
    }
    if (!area.gapsIntact()) fail("a word outside the area changed", w, h, pitch);
    return digest(&area);
}

// The digest of every frame of the sequence the input describes.
std::vector<uint64_t> runSequence(const uint8_t* data, size_t size) {
    resetFireStateForTesting();
    setColourSettingsForTesting({});
    fireRandomSeed(1);
    now = {1700000000, 0};
    setClockSourceForTesting(&fuzzClock);
    setCellAllocatorForTesting(&boundedCells);
    failNextAllocation = false;
    areaFits = true;

    FuzzInput in{data, size};
    FrameData frameData;
    int32_t w = 16, h = 4, pitch = 16;
    std::vector<uint64_t> digests;
    for (int frame = 0; frame < 24 && !in.empty(); ++frame) digests.push_back(runFrame(in, frameData, w, h, pitch));

    resetFireStateForTesting();
    setCellAllocatorForTesting(nullptr);
    setClockSourceForTesting(nullptr);
    return digests;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<PropagationPath> fast;
    for (PropagationPath path : allPropagationPaths) {
        if (path != PropagationPath::reference && propagationPathAvailable(path)) fast.push_back(path);
    }
    if (size == 0 || fast.empty()) return 0;
    // The first byte picks the path, and whether the rows above the fire are
    // zeroed with streaming stores at any size rather than only in large areas.
    const PropagationPath path = fast[data[0] % fast.size()];
    const bool streamZerosAtAnySize = (data[0] / fast.size()) % 2 == 1;

    setPropagationPathForTesting(path);
    if (streamZerosAtAnySize) setStreamZerosFromBytesForTesting(0);
    const std::vector<uint64_t> got = runSequence(data + 1, size - 1);
    resetStreamZerosFromBytesForTesting();
    setPropagationPathForTesting(PropagationPath::reference);
    const std::vector<uint64_t> want = runSequence(data + 1, size - 1);
    resetPropagationPathForTesting();
    for (size_t frame = 0; frame < want.size(); ++frame) {
        if (got[frame] != want[frame]) {
            std::fprintf(stderr, "drawFrame fuzz: frame %zu on the %s path%s differs from the reference\n", frame + 1,
                         propagationPathName(path), streamZerosAtAnySize ? " (zeros streamed)" : "");
            std::abort();
        }
    }
    return 0;
}
