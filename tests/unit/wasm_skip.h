// SPDX-License-Identifier: MIT
// Skips a test in WebAssembly, whose runtime has no processes, threads, FIFOs,
// hard links or resource limits; elsewhere it does nothing.
#pragma once

#include <gtest/gtest.h>

#if defined(__EMSCRIPTEN__)
#define BRANDOLIS_SKIP_IN_WASM(what) GTEST_SKIP() << "WebAssembly has no " what
#else
#define BRANDOLIS_SKIP_IN_WASM(what) static_cast<void>(0)
#endif
