// SPDX-License-Identifier: MIT
// Frames allocate nothing on any path: everything a path works with lives in
// the FireBuffer's own block, obtained once per size (and once more when a
// path of the other layout is forced). Counts the module's cell requests and
// every operator new in the program while frames run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "fire/fire_step.h"
#include "fire/propagation/propagation.h"
#include "module_fixture.h"

namespace {

std::atomic<bool> countingNew{false};
std::atomic<long> newCalls{0};

}  // namespace

// Replaces the program's operator new (the array and nothrow forms go through
// it) so that any allocation during a counted frame shows. The deletes stay out
// of line: inlined, GCC takes their free for a mismatch with new.
void* operator new(std::size_t size) {
    if (countingNew.load(std::memory_order_relaxed)) newCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace brandolis::testing {
namespace {

struct CellRequests {
    static inline std::vector<size_t> sizes;
    static uint32_t* allocate(size_t cells) {
        sizes.push_back(cells);
        return static_cast<uint32_t*>(std::calloc(cells, sizeof(uint32_t)));
    }
};

class FramesAllocateNothing : public ModuleTest, public ::testing::WithParamInterface<PropagationPath> {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        if (!setPropagationPathForTesting(GetParam())) {
            GTEST_SKIP() << "this build or this CPU lacks " << propagationPathName(GetParam());
        }
        CellRequests::sizes.clear();
        CellRequests::sizes.reserve(16);
        setCellAllocatorForTesting(&CellRequests::allocate);
    }
    void TearDown() override {
        countingNew = false;
        resetPropagationPathForTesting();
        ModuleTest::TearDown();
    }
};

TEST_P(FramesAllocateNothing, AcrossGapsReloadsColourAndPathChanges) {
    const auto quiet = frameDataWithLevels(0, 0);
    const auto loud = frameDataWithLevels(255, 255);
    const ColourSettings colours[] = {{}, {0, 0, 0, 0, 0, 0, 255}, {10, 200, 30, 0x0AC81E, 1, 1, 200}};
    // The fire fills this area's height, so pauses reload it.
    HostArea area(333, 230, 340);
    area.draw(quiet.data());
    ASSERT_EQ(CellRequests::sizes.size(), 1u);
    // Everything the path works with comes in the one request.
    const FireLayout layout = propagationLayout(GetParam(), 333);
    EXPECT_EQ(CellRequests::sizes[0], size_t(fireBlockCells(layout, 333, 230) + cellAlignmentSlack));

    // A path forced between frames may work on the other layout: the fire
    // moves into a block of that layout then, and only then.
    size_t moves = 0;
    countingNew = true;
    for (int frame = 0; frame < 24; ++frame) {
        setColourSettingsForTesting(colours[frame % 3]);
        if (frame % 4 == 3) setPropagationPathForTesting(PropagationPath::reference);
        if (frame % 4 == 0) setPropagationPathForTesting(GetParam());
        if (frame % 4 == 3 || (frame % 4 == 0 && frame > 0)) moves += layout != FireLayout::packed;
        advanceClock(frame % 5 == 4 ? 250 : 20);
        area.draw(frame % 2 ? loud.data() : quiet.data());
    }
    countingNew = false;
    EXPECT_EQ(newCalls.exchange(0), 0) << "operator new during frames";
    EXPECT_EQ(CellRequests::sizes.size(), 1 + moves);
    setPropagationPathForTesting(GetParam());

    // A new size takes exactly one new block; its frames again take nothing.
    HostArea wide(1000, 90, 1000);  // more than 76,800 pixels: fire depth 80
    wide.draw(loud.data());
    ASSERT_EQ(CellRequests::sizes.size(), 2 + moves);
    EXPECT_EQ(CellRequests::sizes.back(), size_t(fireBlockCells(layout, 1000, 90) + cellAlignmentSlack));
    countingNew = true;
    for (int frame = 0; frame < 6; ++frame) {
        advanceClock(frame % 2 ? 250 : 20);
        wide.draw(loud.data());
    }
    countingNew = false;
    EXPECT_EQ(newCalls.exchange(0), 0) << "operator new during frames";
    EXPECT_EQ(CellRequests::sizes.size(), 2 + moves);
}

std::string pathName(const ::testing::TestParamInfo<PropagationPath>& info) { return propagationPathName(info.param); }

INSTANTIATE_TEST_SUITE_P(Paths, FramesAllocateNothing, ::testing::ValuesIn(allPropagationPaths), pathName);

}  // namespace
}  // namespace brandolis::testing
