// SPDX-License-Identifier: MIT
// VLC's plugin headers as every file of the plugin includes them: the
// module's name for VLC's log, and the licence VLC shows for it.
#pragma once

#ifndef MODULE_STRING
#define MODULE_STRING "brandolis"
#endif
#define VLC_MODULE_LICENSE "Licensed under the terms of the MIT License."
#define VLC_MODULE_COPYRIGHT "Copyright (C) the Brandolis developers"

#include <vlc_aout.h>
#include <vlc_block.h>
#include <vlc_common.h>
#include <vlc_filter.h>
#include <vlc_picture.h>
#include <vlc_plugin.h>
#include <vlc_vout.h>

// VLC's own tree defines these in its config.h: N_ marks a text for
// translation, which VLC looks up when it shows the text.
#ifndef N_
#define N_(text) text
#endif
