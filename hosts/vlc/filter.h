// SPDX-License-Identifier: MIT
// The visualisation filter VLC opens on its audio: the option names it reads
// and its open and close.
#pragma once

#include <string>

#include "hosts/vlc/vlc_headers.h"

namespace brandolis::vlc {

#define BRANDOLIS_OPTION(name) "brandolis-" name

// How VLC's menus and preferences name the fire.
inline constexpr const char* kMenuName = "Brandolis fire";

inline constexpr int kDefaultWidth = 800;  // as VLC's own visualisations
inline constexpr int kDefaultHeight = 500;
inline constexpr int kDefaultFps = 30;
inline constexpr int kMaxFps = 120;

int openFilter(vlc_object_t* object);
void closeFilter(vlc_object_t* object);

// The module of the same build or installation as this plugin.
const std::string& defaultModule();

}  // namespace brandolis::vlc
