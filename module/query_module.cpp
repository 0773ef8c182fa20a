// SPDX-License-Identifier: MIT
// QueryModule: the library's one export.
#include <brandolis/brandolis.h>

#include "module/module_record.h"

#if defined(_WIN32)
#define BRANDOLIS_EXPORT __declspec(dllexport)
#else
// Keeps the symbol exported even when building with -fvisibility=hidden.
#define BRANDOLIS_EXPORT __attribute__((visibility("default")))
#endif

// C linkage avoids C++ name mangling; the returned record is static, so callers must not free it.
extern "C" BRANDOLIS_EXPORT const ModuleRecord* BRANDOLIS_CALL QueryModule(void) { return brandolis::moduleRecord(); }
