// SPDX-License-Identifier: MIT
// Every propagation path built into the module, on 32-bit Windows: each must
// draw the Linux build's frames, and the same frames whatever the alignment of
// the stack the host calls from (hosts built by other compilers promise only
// 4 bytes, where vector code wants 16).
#include "dll_host.h"
#include "fire/fire_random.h"
#include "fire/fire_state.h"
#include "fire/propagation/propagation.h"
#include "module/module_record.h"
#include "settings/colour_settings.h"
#include "stack_call.h"

extern "C" uint32_t brandolisStackAtEntry();
__asm__(
    ".text\n"
    ".globl _brandolisStackAtEntry\n"
    "_brandolisStackAtEntry:\n"
    "    movl %esp, %eax\n"
    "    ret\n");

namespace brandolis::win32test {
namespace {

constexpr uint32_t misalignments[] = {0, 4, 8, 12};

TEST(StackCallProbe, CallsAtTheRequestedAlignment) {
    for (uint32_t misalignment : misalignments) {
        for (uint32_t count : {0u, 1u, 5u}) {
            const uint32_t arguments[5] = {};
            const uint32_t atEntry =
                callOnStack(reinterpret_cast<const void*>(&brandolisStackAtEntry), arguments, count, misalignment)
                    .result;
            // The call pushed the return address: 4 bytes below the stack at the call.
            EXPECT_EQ((atEntry + 4 + misalignment) % 16, 0u) << misalignment << " " << count;
        }
    }
}

// Three loud frames of a fresh 96 x 40 fire (wide enough for every vector
// width, with a ragged end), each drawFrame called on the given stack.
std::vector<uint32_t> framesOnStack(const crosscheck::ModuleEntries& module, uint32_t misalignment) {
    const std::vector<uint8_t> data = frameData(255, 200);
    std::vector<uint32_t> tiny(1), area(96 * 40);
    module.drawFrame(tiny.data(), 1, 1, 1, data.data());  // the next frame starts a new fire
    module.start();
    for (int frame = 0; frame < 3; ++frame) {
        const uint32_t arguments[] = {uint32_t(uintptr_t(area.data())), 96, 40, 96, uint32_t(uintptr_t(data.data()))};
        EXPECT_EQ(callOnStack(reinterpret_cast<const void*>(module.drawFrame), arguments, 5, misalignment).result, 1u);
    }
    return area;
}

void expectSameOnEveryAlignment(const crosscheck::ModuleEntries& module) {
    const std::vector<uint32_t> aligned = framesOnStack(module, 0);
    for (uint32_t misalignment : misalignments) {
        EXPECT_EQ(framesOnStack(module, misalignment), aligned) << "stack " << misalignment << " below 16";
    }
}

// The DLL with the path its CPU detection picks.
using DllStackTest = DllTest;

TEST_F(DllStackTest, DrawsTheSameOnEveryAlignment) { expectSameOnEveryAlignment(entries); }

// The module's code linked into this program, each path forced in turn.
class FirePathTest : public ::testing::TestWithParam<PropagationPath> {
protected:
    void SetUp() override {
        if (!propagationPathAvailable(GetParam())) {
            GTEST_SKIP() << "this build or this CPU lacks " << propagationPathName(GetParam());
        }
        ASSERT_TRUE(setPropagationPathForTesting(GetParam()));
        resetFireStateForTesting();
        setColourSettingsForTesting({});  // as after load: the first scenarios need it
        fireRandomSeed(1);
        const ModuleRecord* record = moduleRecord();
        module = {record->start, record->drawFrame, record->loadSettings};
    }
    void TearDown() override {
        resetPropagationPathForTesting();
        resetFireStateForTesting();
        setColourSettingsForTesting({});
        fireRandomSeed(1);
    }
    crosscheck::ModuleEntries module{};
};

TEST_P(FirePathTest, MatchesTheLinuxBuild) {
    expectLinuxFrameHashes(module,
                           (std::string("frame_hashes_win32_") + propagationPathName(GetParam()) + ".txt").c_str());
}

TEST_P(FirePathTest, DrawsTheSameOnEveryAlignment) { expectSameOnEveryAlignment(module); }

INSTANTIATE_TEST_SUITE_P(Paths, FirePathTest, ::testing::ValuesIn(allPropagationPaths),
                         [](const auto& info) { return std::string(propagationPathName(info.param)); });

}  // namespace
}  // namespace brandolis::win32test
