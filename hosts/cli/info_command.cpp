// SPDX-License-Identifier: MIT
// Printing a module's record and its first-frame checksum.
#include "hosts/cli/info_command.h"

#include <cinttypes>
#include <cstdio>

#include "hosts/cli/arguments.h"
#include "hosts/cli/module_path.h"
#include "hosts/common/frame_data.h"
#include "hosts/common/host_error.h"

namespace brandolis::host {

// Loads a module, prints what its record holds, and hashes one small frame it draws. runInfo
// checks the arguments first, so a bad one is refused before any module code is loaded. The
// checksum comes last because it runs the module: start, then a single drawFrame into a zeroed 16
// × 4 buffer.
uint64_t firstFrameChecksum(const LoadedModule& module) {
    constexpr int32_t kWidth = 16;
    constexpr int32_t kHeight = 4;
    uint32_t area[kWidth * kHeight] = {};
    const FrameData frameData;
    module.record->start();
    module.record->drawFrame(area, kWidth, kHeight, kWidth, frameData.data());
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint32_t pixel : area)
        for (int byte = 0; byte < 4; ++byte) {
            // Shifting fixes the byte order whatever the machine's own: 0x00112233 goes in as 33,
            // 22, 11, 00.
            hash ^= (pixel >> (8 * byte)) & 0xFF;
            hash *= 0x100000001b3ull;
        }
    return hash;
}

int runInfo(const std::vector<std::string>& args) {
    std::string path;
    ArgumentCursor cursor{args};
    while (!cursor.done()) {
        const std::string word = cursor.take();
        if (word == "--module")
            path = cursor.takeValue(word);
        else
            throw UsageError("info: unexpected argument " + word);
    }
    const LoadedModule module = loadModule(path.empty() ? defaultModulePath() : path);
    const ModuleRecord& record = *module.record;
    // %p takes a void*, and the entries are function pointers of differing types, hence the
    // generic cast.
    const auto address = [](auto entry) { return reinterpret_cast<void*>(entry); };
    std::printf("module        %s\n", module.path.c_str());
    // Passing null to %s is undefined, so a record without a name prints a placeholder.
    std::printf("displayName   %s\n", record.displayName != nullptr ? record.displayName : "(none)");
    std::printf("version       %" PRIu32 "\n", record.version);
    std::printf("requiredData  %" PRIu32 "\n", record.requiredData);
    std::printf("start         %p\n", address(record.start));
    std::printf("drawFrame     %p\n", address(record.drawFrame));
    std::printf("stubEntry     %p\n", address(record.stubEntry));
    std::printf("loadSettings  %p\n", address(record.loadSettings));
    std::printf("frame 16x4    fnv1a64 %016" PRIx64 "\n", firstFrameChecksum(module));
    return 0;
}

}  // namespace brandolis::host
