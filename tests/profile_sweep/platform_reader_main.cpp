// Reads every sweep text with the platform's own GetPrivateProfileIntA and
// writes what it returned, one line per text, for the comparison on Linux.
#include <windows.h>

#include <cstdio>
#include <string>

#include "profile_sweep_cases.h"

int main(int argc, char** argv) {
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
        const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        const std::string& text = cases[i].text;
        if (file == INVALID_HANDLE_VALUE || !WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) ||
            written != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 2;
        }
        CloseHandle(file);
        const UINT value = GetPrivateProfileIntA(sweepSection, sweepKey, sweepDefault, path.c_str());
        std::fprintf(out, "%u\n", unsigned(value));
        DeleteFileA(path.c_str());
    }
    RemoveDirectoryA(full);
    return std::fclose(out) == 0 ? 0 : 2;
}
