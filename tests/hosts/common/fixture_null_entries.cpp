// SPDX-License-Identifier: MIT
// A library that looks like a module but whose record lacks an entry point.
#include <brandolis/brandolis.h>

namespace {
int32_t BRANDOLIS_CALL doNothing() { return 1; }
const ModuleRecord record = {0, "Broken", 2, doNothing, nullptr, doNothing, nullptr};
}  // namespace

extern "C" __attribute__((visibility("default"))) const ModuleRecord* BRANDOLIS_CALL QueryModule() { return &record; }
