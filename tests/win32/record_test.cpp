// SPDX-License-Identifier: MIT
// The DLL as a 32-bit Windows host sees it: the record word by word, entry
// points that leave the arguments to the caller, and what each one returns.
#include <string>

#include "dll_host.h"
#include "stack_call.h"

namespace brandolis::win32test {
namespace {

// Checks the DLL's binary interface: the seven words of the record, which side clears the stack
// and what the entries return. callOnStack calls a bare address with 32-bit words and reports the
// result and the bytes the callee removed, so a wrong convention shows up as a number. This
// function clears its own arguments on purpose, to prove that the probe notices; without it, the
// zeros expected of the DLL would show little. Pointers are passed as single words, which holds in
// a 32-bit program.
int32_t __stdcall calleeCleans(int32_t a, int32_t b) { return a + b; }

TEST(CallingConventionProbe, SeesACalleeThatCleansUp) {
    const uint32_t arguments[] = {1, 2};
    const StackCall call = callOnStack(reinterpret_cast<const void*>(&calleeCleans), arguments, 2);
    // A __stdcall function pops its own arguments: two words of 4 bytes make 8.
    EXPECT_EQ(call.bytesRemoved, 8u);
    EXPECT_EQ(call.result, 3u);
}

using RecordTest = DllTest;

TEST_F(RecordTest, HoldsTheModulesValuesInSevenWords) {
    EXPECT_EQ(query(), record);  // the same record on every call
    EXPECT_EQ(uintptr_t(record) % 4, 0u);

    EXPECT_EQ(recordWord(record, 0), 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(uintptr_t(recordWord(record, 4))), "Brandolis");
    EXPECT_EQ(recordWord(record, 8), 2u);

    // Record, name and the four entry points are all the module's own static storage.
    std::vector<uint32_t> addresses = {uint32_t(uintptr_t(record)), recordWord(record, 4)};
    // Adds the words at 12, 16, 20 and 24, which makes six addresses with the record and the name.
    for (int offset = 12; offset <= 24; offset += 4) addresses.push_back(recordWord(record, offset));
    for (uint32_t address : addresses) {
        MEMORY_BASIC_INFORMATION region{};
        ASSERT_NE(VirtualQuery(reinterpret_cast<void*>(uintptr_t(address)), &region, sizeof region), 0u);
        // For memory mapped from a DLL the allocation base is the address it was loaded at, which
        // is also the value of its HMODULE. An address on the heap or in another module would give
        // a different base.
        EXPECT_EQ(region.AllocationBase, static_cast<void*>(module)) << std::hex << address;
    }
    // Compares each pair once, six in all, so that no function fills two slots.
    for (int a = 12; a <= 24; a += 4) {
        for (int b = a + 4; b <= 24; b += 4) EXPECT_NE(recordWord(record, a), recordWord(record, b));
    }
}

TEST_F(RecordTest, EveryEntryLeavesItsArgumentsToTheCaller) {
    // Six pixels for the 3 x 2 frame below, with the top byte set so that drawing visibly clears
    // it.
    std::vector<uint32_t> area(6, 0xFFFFFFFFu);
    const std::vector<uint8_t> data = frameData();
    const std::string settings = scratchPath("convention.ini");
    struct Call {
        const char* name;
        const void* function;
        std::vector<uint32_t> arguments;
    };
    const Call calls[] = {
        {"QueryModule", reinterpret_cast<const void*>(query), {}},
        {"start", reinterpret_cast<const void*>(entries.start), {}},
        {"drawFrame",
         reinterpret_cast<const void*>(entries.drawFrame),
         {uint32_t(uintptr_t(area.data())), 3, 2, 3, uint32_t(uintptr_t(data.data()))}},
        // The stub reads none of whatever the host passes.
        {"stubEntry", reinterpret_cast<const void*>(uintptr_t(recordWord(record, 20))), {7, 8, 9}},
        {"loadSettings", reinterpret_cast<const void*>(entries.loadSettings), {uint32_t(uintptr_t(settings.c_str()))}},
    };
    for (const Call& call : calls) {
        // Under __cdecl the caller removes the arguments, so 0 is right whatever their number. A
        // drawFrame built as __stdcall would report 20 here, for its five words.
        EXPECT_EQ(callOnStack(call.function, call.arguments.data(), uint32_t(call.arguments.size())).bytesRemoved, 0u)
            << call.name;
    }
    for (uint32_t pixel : area) EXPECT_EQ(pixel >> 24, 0u);  // drawFrame really ran
}

TEST_F(RecordTest, EntriesReturnOne) {
    using Stub = int32_t(__cdecl*)(int32_t, const char*, double);
    // The same address under two signatures. With __cdecl a callee may ignore what was passed,
    // because the caller cleans up after its own call.
    const auto stubWithArguments = recordEntry<Stub>(record, 20);
    const auto stub = recordEntry<BrandolisStubEntry>(record, 20);
    std::vector<uint32_t> area(4 * 3, 0xFFFFFFFFu);
    const std::vector<uint8_t> data = frameData();

    EXPECT_NE(entries.start(), 0);
    EXPECT_EQ(stub(), 1);
    EXPECT_EQ(stubWithArguments(7, "x", 2.5), 1);
    EXPECT_EQ(entries.loadSettings("Z:\\no-such-directory\\brandolis.ini"), 1);
    EXPECT_EQ(draw(area, 4, 3, data), 1);
    // Empty and negative sizes count as success too, so a host gets 1 and no error for them.
    EXPECT_EQ(entries.drawFrame(area.data(), 0, 0, 0, data.data()), 1);
    EXPECT_EQ(entries.drawFrame(area.data(), -3, -2, 4, data.data()), 1);
}

}  // namespace
}  // namespace brandolis::win32test
