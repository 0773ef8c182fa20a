// SPDX-License-Identifier: MIT
// <immintrin.h> for the AVX-512 files.
#pragma once

// GCC 12's AVX-512 headers start some intrinsics from a deliberately undefined
// vector, which its own uninitialised-value warnings then report at the header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
