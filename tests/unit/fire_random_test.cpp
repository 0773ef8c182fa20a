// SPDX-License-Identifier: MIT
// FireRandom: the sequence, and one state per thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fire/fire_random.h"
#include "module/module_record.h"
#include "wasm_skip.h"

namespace brandolis {
namespace {

// Each call moves the calling thread's state on by `count` draws, so a second call continues the
// sequence. From seed 1 the first state is 1 * 214013 + 2531011 = 2745024, whose bits 16-30 give
// 41.
std::vector<uint32_t> drawsModulo100(int count) {
    std::vector<uint32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(fireRandomDraw() % 100);
    return out;
}

TEST(FireRandom, FirstDrawsFromSeedOne) {
    fireRandomSeed(1);
    EXPECT_EQ(drawsModulo100(12), (std::vector<uint32_t>{41, 67, 34, 0, 69, 24, 78, 58, 62, 64, 5, 45}));
}

TEST(FireRandom, DrawsAreFifteenBitsOfTheNewState) {
    // The largest seed makes the product wrap modulo 2^32: the new state is 2531011 - 214013 =
    // 2316998 and the draw is 35.
    fireRandomSeed(0xFFFFFFFFu);
    const uint32_t draw = fireRandomDraw();
    const uint32_t expected = 0xFFFFFFFFu * 214013u + 2531011u;
    EXPECT_EQ(fireRandomState(), expected);
    EXPECT_EQ(draw, (expected >> 16) & 0x7FFFu);
}

TEST(FireRandom, NewThreadStartsAtOne) {
    BRANDOLIS_SKIP_IN_WASM("threads");
    fireRandomSeed(12345);
    fireRandomDraw();
    std::vector<uint32_t> fromThread;
    // join() returns before fromThread is read, so the two threads do not touch it at once.
    std::thread([&] { fromThread = drawsModulo100(5); }).join();
    EXPECT_EQ(fromThread, (std::vector<uint32_t>{41, 67, 34, 0, 69}));
}

TEST(FireRandom, StartReseedsOnlyTheCallingThread) {
    BRANDOLIS_SKIP_IN_WASM("threads");
    fireRandomSeed(1);
    EXPECT_EQ(drawsModulo100(2), (std::vector<uint32_t>{41, 67}));

    std::vector<uint32_t> other;
    std::thread([&] {
        // Moves this thread's state off its initial 1; otherwise 41, 67 would appear even if
        // start() reseeded nothing.
        drawsModulo100(3);
        EXPECT_EQ(moduleRecord()->start(), 1);
        other = drawsModulo100(2);
    }).join();

    EXPECT_EQ(other, (std::vector<uint32_t>{41, 67}));
    EXPECT_EQ(drawsModulo100(3), (std::vector<uint32_t>{34, 0, 69}));  // undisturbed
    EXPECT_EQ(moduleRecord()->start(), 1);
    EXPECT_EQ(drawsModulo100(1), (std::vector<uint32_t>{41}));
}

}  // namespace
}  // namespace brandolis
