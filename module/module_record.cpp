// SPDX-License-Identifier: MIT
// The ModuleRecord: the module's name, what it needs per frame and its four
// entry points, each a thin C-convention shim over the internal function.
#include "module/module_record.h"

#include <cstddef>

#include "fire/fire_random.h"
#include "fire/frame_driver.h"
#include "settings/colour_settings.h"

namespace brandolis {

namespace {

// No result is defined for start; a host that reads one anyway finds 1.
int32_t BRANDOLIS_CALL startEntry() {
    fireRandomSeed(1);
    return 1;
}

int32_t BRANDOLIS_CALL drawFrameEntry(uint32_t* origin, int32_t width, int32_t height, int32_t pitch,
                                      const void* frameData) {
    return drawFrame(origin, width, height, pitch, static_cast<const uint8_t*>(frameData));
}

// Reads no argument: under the caller-cleans convention a host may pass any.
int32_t BRANDOLIS_CALL stubEntry() { return 1; }

int32_t BRANDOLIS_CALL loadSettingsEntry(const char* fileName) { return loadSettings(fileName); }

const ModuleRecord record = {
    0, "Brandolis", 2, &startEntry, &drawFrameEntry, &stubEntry, &loadSettingsEntry,
};

// A 32-bit host reads the record as seven 4-byte fields.
static_assert(sizeof(void*) != 4 || sizeof(ModuleRecord) == 28, "record must be 28 bytes");
static_assert(sizeof(void*) != 4 || offsetof(ModuleRecord, displayName) == 4);
static_assert(sizeof(void*) != 4 || offsetof(ModuleRecord, requiredData) == 8);
static_assert(sizeof(void*) != 4 || offsetof(ModuleRecord, start) == 12);
static_assert(sizeof(void*) != 4 || offsetof(ModuleRecord, drawFrame) == 16);
static_assert(sizeof(void*) != 4 || offsetof(ModuleRecord, stubEntry) == 20);
static_assert(sizeof(void*) != 4 || offsetof(ModuleRecord, loadSettings) == 24);

}  // namespace

const ModuleRecord* moduleRecord() { return &record; }

}  // namespace brandolis
