// SPDX-License-Identifier: MIT
// A shared library that is not a module: it exports something, but no QueryModule.
extern "C" __attribute__((visibility("default"))) int notQueryModule() { return 1; }
