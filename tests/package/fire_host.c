/* SPDX-License-Identifier: MIT */
/* A host as an author outside the project writes one against brandolis-dev:
 * the header from pkg-config's Cflags, the module loaded from the directory
 * pkg-config's plugindir names (given as the one argument), three frames
 * drawn into a padded area at full levels. Prints the count of lit pixels;
 * exits non-zero if loading fails, a pixel has its top byte set, the padding
 * is written or nothing is lit. */
#include <brandolis/brandolis.h>
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

enum { WIDTH = 61, HEIGHT = 40, PITCH = 64 };
#define PADDING 0xA5A5A5A5u

int main(int argc, char** argv) {
    static uint32_t area[HEIGHT * PITCH];
    static unsigned char frameData[BRANDOLIS_FRAME_DATA_MIN_SIZE];
    char path[4096];
    void* library;
    BrandolisQueryModule query;
    const ModuleRecord* record;
    int frame, row, column;
    long lit = 0;

    if (argc != 2 || snprintf(path, sizeof path, "%s/brandolis.so", argv[1]) >= (int)sizeof path) {
        fprintf(stderr, "usage: fire_host PLUGINDIR\n");
        return 2;
    }
    library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    /* ISO C has no conversion from an object pointer to a function pointer. */
    *(void**)&query = dlsym(library, BRANDOLIS_QUERY_MODULE_SYMBOL);
    if (query == NULL || (record = query()) == NULL || record->version != 0 || record->drawFrame == NULL) {
        fprintf(stderr, "%s has no usable %s\n", path, BRANDOLIS_QUERY_MODULE_SYMBOL);
        return 1;
    }
    for (row = 0; row < HEIGHT * PITCH; ++row) area[row] = PADDING;
    memset(frameData + BRANDOLIS_FIRST_LEVELS_OFFSET, 255, BRANDOLIS_LEVEL_COUNT);
    memset(frameData + BRANDOLIS_SECOND_LEVELS_OFFSET, 255, BRANDOLIS_LEVEL_COUNT);
    record->start();
    for (frame = 0; frame < 3; ++frame) record->drawFrame(area, WIDTH, HEIGHT, PITCH, frameData);

    for (row = 0; row < HEIGHT; ++row) {
        for (column = 0; column < PITCH; ++column) {
            const uint32_t pixel = area[row * PITCH + column];
            if (column >= WIDTH) {
                if (pixel != PADDING) {
                    fprintf(stderr, "the module wrote the padding at row %d, column %d\n", row, column);
                    return 1;
                }
            } else if (pixel >> 24 != 0) {
                fprintf(stderr, "pixel (%d, %d) is 0x%08x: its top byte is set\n", row, column, (unsigned)pixel);
                return 1;
            } else if (pixel != 0) {
                ++lit;
            }
        }
    }
    printf("%s: %ld of %d pixels lit\n", record->displayName, lit, WIDTH * HEIGHT);
    return lit > 0 ? 0 : 1;
}
