// SPDX-License-Identifier: MIT
// Loads brandolis.dll as a 32-bit Windows host does: by path, QueryModule by
// name, the record read word by word at its documented offsets.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame_scenarios.h"

namespace brandolis::win32test {

// The directory of the running test program, ending in a backslash. The DLL and
// the data files are copied beside it.
std::string programDirectory();

// Field `offset` (0, 4, ..., 24) of the 28-byte record.
inline uint32_t recordWord(const void* record, int offset) {
    uint32_t word;
    std::memcpy(&word, static_cast<const unsigned char*>(record) + offset, sizeof word);
    return word;
}

template <typename Function>
Function recordEntry(const void* record, int offset) {
    return reinterpret_cast<Function>(uintptr_t(recordWord(record, offset)));
}

// The entry points of a record, as the frame scenarios take them.
crosscheck::ModuleEntries moduleEntries(const void* record);

// Each test gets a module of its own: loaded in SetUp, unloaded in TearDown, so
// every test starts from the state that follows a load.
class DllTest : public ::testing::Test {
protected:
    using QueryModule = const void*(__cdecl*)();

    void SetUp() override;
    void TearDown() override;

    // drawFrame on a tightly packed area.
    int32_t draw(std::vector<uint32_t>& area, int32_t width, int32_t height, const std::vector<uint8_t>& frameData) {
        return entries.drawFrame(area.data(), width, height, width, frameData.data());
    }

    HMODULE module = nullptr;
    QueryModule query = nullptr;
    const void* record = nullptr;
    crosscheck::ModuleEntries entries{};
};

// Returns once at least this many milliseconds have passed on the
// performance counter.
void pauseAtLeast(uint32_t milliseconds);

// The frame hashes the Linux program wrote beside this program, one line per
// scenario, by scenario name; empty when there are none.
std::map<std::string, std::string> linuxFrameHashes();

// Runs every frame scenario, in table order, through `module` and expects each
// scenario's line to equal the Linux program's. Writes the lines it got to
// `ownLines` beside this program, for a look when they differ.
void expectLinuxFrameHashes(const crosscheck::ModuleEntries& module, const char* ownLines);

// A FrameData whose level arrays hold `first` and `second` everywhere.
std::vector<uint8_t> frameData(uint8_t first = 0, uint8_t second = 0);

// A path with no file behind it yet, in a directory of this test run's own that
// is removed again at exit.
std::string scratchPath(const char* name);

// Writes `text` as the whole content of the file at path.
void writeTextFile(const std::string& path, const std::string& text);

// The whole content of the file at path; empty when there is none.
std::string readTextFile(const std::string& path);

}  // namespace brandolis::win32test
