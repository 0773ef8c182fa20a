// SPDX-License-Identifier: MIT
// Reads every sweep text with the platform's own GetPrivateProfileIntA and
// writes what it returned, one line per text, for the comparison on Linux.
// Where a load would correct the value (above 255), our writer sets it to "0"
// and the platform reads the result again: it must find the 0.
#include <windows.h>

#include <cstdio>
#include <string>

#include "profile_sweep_cases.h"
#include "settings/profile/profile_edit.h"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
    return CloseHandle(file) && ok;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brandolis;
    using namespace brandolis::sweep;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCRATCH_DIRECTORY OUTPUT\n", argv[0]);
        return 2;
    }
    char full[MAX_PATH];
    if (GetFullPathNameA(argv[1], MAX_PATH, full, nullptr) == 0 || !CreateDirectoryA(full, nullptr)) {
        std::fprintf(stderr, "cannot make the scratch directory %s\n", argv[1]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 2;

    const std::vector<SweepCase> cases = profileSweepCases();
    std::fprintf(out, "cases %u\ncode-page %u\n", unsigned(cases.size()), unsigned(GetACP()));
    for (size_t i = 0; i < cases.size(); ++i) {
        // A name of each text's own: nothing read before can stand in for it.
        const std::string path = std::string(full) + "\\" + std::to_string(i) + ".ini";
        if (!writeFile(path, cases[i].text)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 2;
        }
        const UINT value = GetPrivateProfileIntA(sweepSection, sweepKey, sweepDefault, path.c_str());
        DeleteFileA(path.c_str());
        if (value <= 255) {
            std::fprintf(out, "%u -\n", unsigned(value));
            continue;
        }
        const std::string correctedPath = std::string(full) + "\\" + std::to_string(i) + "-corrected.ini";
        if (!writeFile(correctedPath, profileTextWithValue(cases[i].text, sweepSection, sweepKey, "0"))) {
            std::fprintf(stderr, "cannot write %s\n", correctedPath.c_str());
            return 2;
        }
        const UINT corrected = GetPrivateProfileIntA(sweepSection, sweepKey, sweepDefault, correctedPath.c_str());
        DeleteFileA(correctedPath.c_str());
        std::fprintf(out, "%u %u\n", unsigned(value), unsigned(corrected));
    }
    RemoveDirectoryA(full);
    return std::fclose(out) == 0 ? 0 : 2;
}
