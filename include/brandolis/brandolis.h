// SPDX-License-Identifier: MIT
/* The Brandolis module interface: what a host loads, calls and passes.
 *
 * A host loads the module as a dynamic library, looks up its one export,
 * QueryModule, by that exact name, and calls it to get the address of the
 * module's static ModuleRecord (every call returns the same address; the
 * record is the module's, the host only reads it). From then on the host
 * drives the module only through the record's four entry points.
 *
 * Calling convention: every function here uses the platform's standard C
 * convention, in which the caller removes the arguments (__cdecl on 32-bit
 * x86).
 *
 * Order of calls: any order, any number of times. drawFrame before any start
 * or loadSettings draws a red and orange fire from the initial random seed.
 *
 * Threads: the module starts none and takes no locks. The host calls one entry
 * point at a time. The random source is per calling thread: start reseeds only
 * the thread that calls it.
 *
 * Failure: nothing is reported. Every entry point returns 1. The module checks
 * none of the host's pointers: the host guarantees them, as told below.
 *
 * Where it lives: installed as <libdir>/brandolis/brandolis.so, the directory
 * that `pkg-config --variable=plugindir brandolis` names; on Windows the host
 * loads brandolis.dll from wherever it keeps its modules.
 */
#ifndef BRANDOLIS_BRANDOLIS_H
#define BRANDOLIS_BRANDOLIS_H

#include <stdint.h>

#if defined(_WIN32)
#define BRANDOLIS_CALL __cdecl
#elif defined(__i386__)
#define BRANDOLIS_CALL __attribute__((cdecl))
#else
#define BRANDOLIS_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Reseeds the calling thread's random source to 1, so its next draws repeat
 * the sequence that follows load. Changes nothing else. Returns 1. */
typedef int32_t(BRANDOLIS_CALL* BrandolisStart)(void);

/* Advances the fire by one frame and writes it into the host's pixel area.
 *
 * origin: pixel (0, 0) of an area of 32-bit pixels 0x00RRGGBB.
 * width, height: the area's size in pixels.
 * pitch: distance in pixels (not bytes) from the start of one row to the next;
 *   negative means row r + 1 lies before row r in memory. Pixel (r, x) is the
 *   word r * pitch + x after origin.
 * frameData: at least BRANDOLIS_FRAME_DATA_MIN_SIZE readable bytes; only the
 *   two level arrays are read.
 *
 * With a positive width and height it writes every pixel of the area, each as a
 * whole word with bits 24-31 zero, and nothing between width and pitch. It
 * reads the area only after a pause of more than 100 ms between frames, when
 * it takes the host's picture back into the fire. Returns 1. */
typedef int32_t(BRANDOLIS_CALL* BrandolisDrawFrame)(uint32_t* origin, int32_t width, int32_t height, int32_t pitch,
                                                    const void* frameData);

/* Does nothing and reads no argument. Returns 1. */
typedef int32_t(BRANDOLIS_CALL* BrandolisStubEntry)(void);

/* Reads the colour settings from the profile file at fileName (section
 * "Brandolis", keys "Red(0-255)", "Green(0-255)", "Blue(0-255)"), writes "0"
 * back under any key whose value is missing or out of range, and applies them
 * from the next frame on. Returns 1, whatever the file holds. */
typedef int32_t(BRANDOLIS_CALL* BrandolisLoadSettings)(const char* fileName);

/* The record QueryModule hands out. For a 32-bit host it is seven 4-byte fields,
 * 28 bytes; where pointers are wider the pointer fields take their natural
 * width and the order stays. */
typedef struct ModuleRecord {
    /* 0: the number of this interface, not of a release; a host drives only a
     * module whose number it knows. */
    uint32_t version;
    /* "Brandolis": the name a host shows for the module. */
    const char* displayName;
    /* 2: the module reads both level arrays of the FrameData, so the host
     * fills both on every frame. */
    uint32_t requiredData;
    BrandolisStart start;
    BrandolisDrawFrame drawFrame;
    /* Has no effect: a host may call it at any time, or never. */
    BrandolisStubEntry stubEntry;
    BrandolisLoadSettings loadSettings;
} ModuleRecord;

typedef const ModuleRecord*(BRANDOLIS_CALL* BrandolisQueryModule)(void);

/* The name to look up in the loaded library. */
#define BRANDOLIS_QUERY_MODULE_SYMBOL "QueryModule"

/* FrameData: the host's per-frame record. Only two arrays of 256 unsigned
 * level bytes are read, at these byte offsets; the rest is the host's. */
#define BRANDOLIS_FIRST_LEVELS_OFFSET 1028
#define BRANDOLIS_SECOND_LEVELS_OFFSET 1284
#define BRANDOLIS_LEVEL_COUNT 256
#define BRANDOLIS_FRAME_DATA_MIN_SIZE 1540

#ifdef __cplusplus
}
#endif

#endif
