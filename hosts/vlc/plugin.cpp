// SPDX-License-Identifier: MIT
// The plugin's description for VLC: a visualisation module with its options
// in VLC's preferences (Audio ▸ Visualizations) and as --brandolis-….
#include "hosts/vlc/filter.h"

#include "hosts/common/area_scale.h"
#include "hosts/common/picture_limits.h"

using namespace brandolis::vlc;

namespace {

// Registers the visualisation with VLC: the module block declares the options and hands VLC two
// file-local callbacks, which pass the object straight on to openFilter and closeFilter. VLC calls
// the open callback when it tries the module and the close callback only after an open that
// succeeded. No state is kept here; option values live in VLC's configuration under the names
// BRANDOLIS_OPTION builds.
int openBrandolis(vlc_object_t* object) { return openFilter(object); }
void closeBrandolis(vlc_object_t* object) { closeFilter(object); }

}  // namespace

#define WIDTH_TEXT N_("Fire width")
#define HEIGHT_TEXT N_("Fire height")
// Shared by the width and height options, so it has to stay true of both.
#define SIZE_LONGTEXT N_("The size of the fire's picture, in pixels.")
#define FPS_TEXT N_("Frame rate")
#define FPS_LONGTEXT N_("Pictures of the fire per second.")
#define SCALE_TEXT N_("Scale")
// The 16 is written out in this text while the registered limit is kMaxScale, so the two have to
// change together.
#define SCALE_LONGTEXT                                                                                              \
    N_("How many times smaller than the picture the fire is drawn before it is smoothly enlarged to fill it: 1 to " \
       "16, or 0 to choose the scale that gives flames the picture's full height.")
#define COLOUR_TEXT N_("Colour")
#define COLOUR_LONGTEXT                                                                                           \
    N_("The colour of the flames: \"fire\" (or empty) for the fire's own red and orange, or a colour as #RRGGBB " \
       "or R,G,B. A settings file, when one is named, comes first.")
#define SETTINGS_TEXT N_("Settings file")
// This promise rests on PictureFire::applySettingsFile, which hands the module the copy's path,
// not the user's.
#define SETTINGS_LONGTEXT                                                                                   \
    N_("A Brandolis settings file whose colours the fire takes. It is only read: the fire loads a private " \
       "copy.")
#define MODULE_TEXT N_("Fire module")
#define MODULE_LONGTEXT N_("The Brandolis module file that draws the fire; empty for the installed one.")

// The entries are macros that expand in sequence, so each option's default, limits and texts
// belong to the add_ call that names it. Score 0 keeps VLC from picking this module by itself: the
// user has to choose it, for example by the shortcut. The last argument of an option marks it as
// advanced, which here is only the module path. Scale's range starts at 0 to admit the automatic
// choice, while width, height and fps start at 1.
vlc_module_begin() set_shortname(kMenuName) set_description(N_("Brandolis fire: flames that follow the sound"))
    set_category(CAT_AUDIO) set_subcategory(SUBCAT_AUDIO_VISUAL) set_capability("visualization", 0)
        add_integer_with_range(BRANDOLIS_OPTION("width"), kDefaultWidth, 1, brandolis::host::kMaxSide, WIDTH_TEXT,
                               SIZE_LONGTEXT, false) add_integer_with_range(BRANDOLIS_OPTION("height"), kDefaultHeight,
                                                                            1, brandolis::host::kMaxSide, HEIGHT_TEXT,
                                                                            SIZE_LONGTEXT, false)
            add_integer_with_range(BRANDOLIS_OPTION("fps"), kDefaultFps, 1, kMaxFps, FPS_TEXT, FPS_LONGTEXT, false)
                add_integer_with_range(BRANDOLIS_OPTION("scale"), 0, 0, brandolis::host::kMaxScale, SCALE_TEXT,
                                       SCALE_LONGTEXT, false)
                    add_string(BRANDOLIS_OPTION("colour"), "fire", COLOUR_TEXT, COLOUR_LONGTEXT, false)
                        add_loadfile(BRANDOLIS_OPTION("settings"), "", SETTINGS_TEXT, SETTINGS_LONGTEXT, false)
                            add_loadfile(BRANDOLIS_OPTION("module"), "", MODULE_TEXT, MODULE_LONGTEXT, true)
                                set_callbacks(openBrandolis, closeBrandolis) add_shortcut("brandolis") vlc_module_end()
