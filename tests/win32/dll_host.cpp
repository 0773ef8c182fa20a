// SPDX-License-Identifier: MIT
// The Windows test host's loader and its scratch files.
#include "dll_host.h"

#include <cstdio>
#include <fstream>

namespace brandolis::win32test {

// Loads brandolis.dll from beside the test program for each test, replays frame scenarios against
// the Linux hashes and keeps the tests' scratch files. SetUp goes from the DLL to QueryModule,
// from there to the record, and from the record to callable entries; TearDown unloads the DLL,
// after which those pointers are dead. The scratch directory is made on the first scratchPath call
// and removed by a GoogleTest environment after the last test.
std::string programDirectory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path, length);
    return directory.substr(0, directory.find_last_of("\\/") + 1);
}

// The braces fill ModuleEntries by position, so the order here matters. Offset 20 is passed over:
// it holds the stub entry, which is not part of ModuleEntries.
crosscheck::ModuleEntries moduleEntries(const void* record) {
    return {recordEntry<BrandolisStart>(record, 12), recordEntry<BrandolisDrawFrame>(record, 16),
            recordEntry<BrandolisLoadSettings>(record, 24)};
}

void DllTest::SetUp() {
    const std::string path = programDirectory() + "brandolis.dll";
    // Were the DLL still loaded, LoadLibraryA would just raise its reference count and hand back
    // the old module, with the state of earlier tests.
    ASSERT_EQ(GetModuleHandleA("brandolis.dll"), nullptr) << "a previous test left the module loaded";
    module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr) << "LoadLibraryA " << path << ": error " << GetLastError();
    query = reinterpret_cast<QueryModule>(reinterpret_cast<void*>(GetProcAddress(module, "QueryModule")));
    ASSERT_NE(query, nullptr) << "no QueryModule in " << path;
    record = query();
    ASSERT_NE(record, nullptr);
    entries = moduleEntries(record);
}

void DllTest::TearDown() {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so there may be no module to
    // free.
    if (module == nullptr) return;
    EXPECT_TRUE(FreeLibrary(module));
    // Nothing else holds the module, so it is gone, and with it its state.
    EXPECT_EQ(GetModuleHandleA("brandolis.dll"), nullptr);
}

void pauseAtLeast(uint32_t milliseconds) {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    // Multiplying before dividing keeps the precision: at 10,000,000 ticks a second, 3 ms gives
    // 30,000 ticks. Sleep can wake a little early by this counter, hence the loop.
    const LONGLONG ticks = frequency.QuadPart * milliseconds / 1000;
    do {
        Sleep(milliseconds);
        QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < ticks);
}

std::map<std::string, std::string> linuxFrameHashes() {
    std::map<std::string, std::string> lines;
    std::ifstream in(programDirectory() + "frame_hashes_linux.txt");
    for (std::string line; std::getline(in, line);) {
        // A carriage return left at the end would make an otherwise equal line differ.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The key is the text before the first space, but the value keeps the whole line, name
        // included, as hashLine's result is compared with all of it.
        lines[line.substr(0, line.find(' '))] = line;
    }
    return lines;
}

void expectLinuxFrameHashes(const crosscheck::ModuleEntries& module, const char* ownLines) {
    const auto expected = linuxFrameHashes();
    ASSERT_FALSE(expected.empty()) << "no frame_hashes_linux.txt beside the test program; the Linux "
                                      "program brandolis_frame_hashes writes it";
    const crosscheck::HostServices host{scratchPath("scenario.ini"), &pauseAtLeast};
    std::ofstream ours(programDirectory() + ownLines, std::ios::binary);
    for (const crosscheck::FrameScenario& scenario : crosscheck::frameScenarios()) {
        // Runs before the lookup, so a scenario missing from the Linux file is still drawn and
        // later ones start from the same module state as in a full run.
        const std::string line = crosscheck::hashLine(scenario, runFrameScenario(module, host, scenario));
        // Written before the comparison, so the file also holds the lines that differ.
        ours << line << "\n";
        const auto found = expected.find(scenario.name);
        if (found == expected.end()) {
            ADD_FAILURE() << scenario.name << " is missing from frame_hashes_linux.txt";
            continue;
        }
        EXPECT_EQ(line, found->second) << "frame hashes of " << scenario.name;
    }
}

std::vector<uint8_t> frameData(uint8_t first, uint8_t second) {
    std::vector<uint8_t> data(BRANDOLIS_FRAME_DATA_MIN_SIZE, 0);
    std::memset(data.data() + BRANDOLIS_FIRST_LEVELS_OFFSET, first, BRANDOLIS_LEVEL_COUNT);
    std::memset(data.data() + BRANDOLIS_SECOND_LEVELS_OFFSET, second, BRANDOLIS_LEVEL_COUNT);
    return data;
}

namespace {

// Removes the scratch directory and what the tests left in it once all have run.
class ScratchDirectory : public ::testing::Environment {
public:
    const std::string& path() {
        if (path_.empty()) {
            char temp[MAX_PATH];
            GetTempPathA(MAX_PATH, temp);
            // The process id keeps test programs running at the same time out of each other's
            // directory.
            path_ = std::string(temp) + "brandolis-test-" + std::to_string(GetCurrentProcessId()) + "\\";
            CreateDirectoryA(path_.c_str(), nullptr);
        }
        return path_;
    }
    void TearDown() override {
        if (path_.empty()) return;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path_ + "*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                // Skips "." and ".." along with real subdirectories. RemoveDirectoryA needs an
                // empty directory, so tests should put plain files here and nothing deeper.
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA((path_ + found.cFileName).c_str());
            } while (FindNextFileA(search, &found));
            // An open search handle keeps the directory in use, so it has to be closed before the
            // removal below.
            FindClose(search);
        }
        RemoveDirectoryA(path_.c_str());
    }

private:
    std::string path_;
};

// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it, so nothing here may.
ScratchDirectory* const scratch =
    static_cast<ScratchDirectory*>(::testing::AddGlobalTestEnvironment(new ScratchDirectory));

}  // namespace

std::string scratchPath(const char* name) {
    const std::string path = scratch->path() + name;
    // Tests may reuse a name, and a file left by an earlier one would otherwise be read as this
    // one's. Asking twice for the same name therefore deletes what was written in between.
    DeleteFileA(path.c_str());
    return path;
}

void writeTextFile(const std::string& path, const std::string& text) {
    // Binary mode writes the text byte for byte; text mode would turn the "\n" of a "\r\n" into a
    // second "\r\n".
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    EXPECT_EQ(std::fclose(file), 0);
}

std::string readTextFile(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

}  // namespace brandolis::win32test
