// SPDX-License-Identifier: MIT
// The page's reading of the colour settings, so that the colour it shows and
// stores is the one the fire uses: the same profile reader the module reads
// its file with, not a second parser in JS.
#include <cstdint>

#include "settings/profile/profile.h"

// Writes the red, green and blue settings of the profile file at `path` into
// rgb[0..2], each as the module takes it: a value missing or above 255 counts
// as 0. Reads the file only; the module's own load has already corrected it.
extern "C" __attribute__((used, visibility("default"))) void brandolisReadColour(const char* path, uint32_t* rgb) {
    static const char* const keys[3] = {"Red(0-255)", "Green(0-255)", "Blue(0-255)"};
    for (int i = 0; i < 3; ++i) {
        const uint32_t value = brandolis::profileReadInt("Brandolis", keys[i], 999, path);
        rgb[i] = value <= 255 ? value : 0;
    }
}
