// SPDX-License-Identifier: MIT
// FireRandom inside the DLL: one state per Windows thread.
#include "dll_host.h"
#include "fire_examples.h"

namespace brandolis::win32test {
namespace {

using FireRandomThreadTest = DllTest;

// The red of a fresh 16 x 4 fire's first frame, with silent levels: which cells
// burn depends only on the calling thread's random state.
std::vector<uint32_t> freshFrame(const crosscheck::ModuleEntries& entries) {
    const std::vector<uint8_t> data = frameData();
    std::vector<uint32_t> tiny(1), area(16 * 4);
    entries.drawFrame(tiny.data(), 1, 1, 1, data.data());  // a 1-wide area takes no draw
    entries.drawFrame(area.data(), 16, 4, 16, data.data());
    for (uint32_t& pixel : area) pixel = (pixel >> 16) & 0xFFu;
    return area;
}

std::vector<uint32_t> workedExample() {
    std::vector<uint32_t> flat;
    for (const auto& row : testing::firstFrame16x4Red) flat.insert(flat.end(), row.begin(), row.end());
    return flat;
}

// Runs `body` on a new Windows thread and waits for it.
template <typename Body>
void onNewThread(Body body) {
    struct Call {
        static DWORD WINAPI run(void* context) {
            (*static_cast<Body*>(context))();
            return 0;
        }
    };
    HANDLE thread = CreateThread(nullptr, 0, &Call::run, &body, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
}

TEST_F(FireRandomThreadTest, EachThreadStartsAtOne) {
    const std::vector<uint32_t> first = freshFrame(entries);
    ASSERT_EQ(first, workedExample());
    const std::vector<uint32_t> second = freshFrame(entries);  // this thread has moved on
    EXPECT_NE(second, first);

    std::vector<uint32_t> onOther;
    onNewThread([&] { onOther = freshFrame(entries); });
    EXPECT_EQ(onOther, first);
}

TEST_F(FireRandomThreadTest, StartReseedsOnlyTheCallingThread) {
    const std::vector<uint32_t> first = freshFrame(entries);
    const std::vector<uint32_t> second = freshFrame(entries);
    entries.start();
    ASSERT_EQ(freshFrame(entries), first);

    // Another thread draws and reseeds; this thread's sequence goes on undisturbed.
    onNewThread([&] {
        freshFrame(entries);
        entries.start();
    });
    EXPECT_EQ(freshFrame(entries), second);
}

}  // namespace
}  // namespace brandolis::win32test
