// SPDX-License-Identifier: MIT
// The plugin OBS loads: it registers the "Brandolis fire" source.
#include <obs-module.h>

#include "hosts/obs/fire_source.h"

// Registers one source type with OBS when the plugin loads, and logs the path of the module found
// for it.
OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("brandolis-obs", "en-US")

MODULE_EXPORT const char* obs_module_description(void) {
    return "An audio-reactive fire drawn by the Brandolis module";
}

bool obs_module_load(void) {
    // Static, so the record is built once and stays at one address after the load returns.
    static const obs_source_info info = brandolis::obs::fireSourceInfo();
    obs_register_source(&info);
    blog(LOG_INFO, "[brandolis] version %s, module %s", BRANDOLIS_VERSION,
         brandolis::obs::defaultModule().empty() ? "(not found)" : brandolis::obs::defaultModule().c_str());
    return true;
}
