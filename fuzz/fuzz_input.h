// SPDX-License-Identifier: MIT
// Reading a fuzzer's input as a stream of small choices, zeros once it runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brandolis::fuzzing {

struct FuzzInput {
    const uint8_t* data;
    size_t size;

    bool empty() const { return size == 0; }

    uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }

    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = w << 8 | byte();
        return w;
    }

    // A number from 0 to count - 1.
    uint32_t below(uint32_t count) { return count ? byte() % count : 0; }

    // Up to `count` bytes, fewer where the input ends.
    std::string_view take(size_t count) {
        if (count > size) count = size;
        const std::string_view bytes(reinterpret_cast<const char*>(data), count);
        data += count;
        size -= count;
        return bytes;
    }
};

}  // namespace brandolis::fuzzing
