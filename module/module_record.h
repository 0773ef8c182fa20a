// SPDX-License-Identifier: MIT
// The static ModuleRecord and the entry points it points to.
#pragma once

#include <brandolis/brandolis.h>

namespace brandolis {

// The address of the module's one ModuleRecord; the same on every call.
const ModuleRecord* moduleRecord();

}  // namespace brandolis
