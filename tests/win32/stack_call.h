// SPDX-License-Identifier: MIT
// Calls a function the way any 32-bit C caller may: arguments pushed right to
// left, on a stack of a chosen alignment, and looks at what the callee left.
#pragma once

#include <cstdint>

namespace brandolis::win32test {

struct StackCall {
    uint32_t result;        // eax after the call
    uint32_t bytesRemoved;  // of the arguments, by the callee: 0 under __cdecl
};

// Calls `function` with `count` 4-byte `arguments`, the stack pointer at the
// call instruction being `misalignment` (0, 4, 8 or 12) bytes below a multiple
// of 16. GCC keeps 16-byte alignment; other compilers' hosts promise only 4.
inline StackCall callOnStack(const void* function, const uint32_t* arguments, uint32_t count,
                             uint32_t misalignment = 0) {
    uint32_t value = (misalignment - 4 * count) & 15u;  // padding in, result out
    uint32_t removed = count;
    __asm__ volatile(
        "movl %%esp, %%esi\n\t"
        "andl $-16, %%esp\n\t"
        "subl %%eax, %%esp\n\t"
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "pushl -4(%%edx,%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "movl %%esp, %%edi\n\t"
        "call *%%ebx\n\t"
        "movl %%esp, %%ecx\n\t"
        "subl %%edi, %%ecx\n\t"
        "movl %%esi, %%esp\n\t"
        : "+a"(value), "+c"(removed), "+d"(arguments)
        : "b"(function)
        : "esi", "edi", "memory", "cc");
    return {value, removed};
}

}  // namespace brandolis::win32test
