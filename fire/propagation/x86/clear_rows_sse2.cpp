// SPDX-License-Identifier: MIT
// Zero rows with SSE2 streaming stores.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "fire/host_area.h"
#include "fire/propagation/rows.h"
#include "fire/propagation/x86/clear_rows.h"

namespace brandolis {

namespace {

void clearStreaming(uint32_t* p, uint64_t cells) {
    uint64_t n = cells;
    // Streaming stores need 16-byte alignment; a host row has 4 at least.
    while (n > 0 && (reinterpret_cast<uintptr_t>(p) & 15u) != 0) {
        *p++ = 0;
        --n;
    }
    const __m128i zero = _mm_setzero_si128();
    for (; n >= 16; n -= 16, p += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), zero);
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + 4), zero);
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + 8), zero);
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + 12), zero);
    }
    for (; n >= 4; n -= 4, p += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(p), zero);
    for (; n > 0; --n) *p++ = 0;
}

}  // namespace

void clearRowsStreaming(uint32_t* origin, int32_t pitch, int32_t width, int32_t rows) {
    if (rows <= 0 || width <= 0) return;
    if (pitch == width || pitch == -int64_t(width)) {
        // Rows without gaps between them: one span.
        clearStreaming(pitch > 0 ? origin : hostRow(origin, pitch, rows - 1), uint64_t(width) * uint64_t(rows));
    } else {
        for (int32_t r = 0; r < rows; ++r) clearStreaming(hostRow(origin, pitch, r), uint64_t(width));
    }
    // Streaming stores are weakly ordered: make them visible before returning.
    _mm_sfence();
}

void finishZeroStream(ZeroStream& zeros) {
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t* p = zeros.next; p != zeros.end; p += 8) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), zero);
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + 4), zero);
    }
    zeros.next = zeros.end;
    // Streaming stores are weakly ordered: make them visible before returning.
    _mm_sfence();
}

}  // namespace brandolis
