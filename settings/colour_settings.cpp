// The module-wide ColourSettings and loadSettings.
#include "settings/colour_settings.h"

namespace brandolis {

namespace {
ColourSettings settings{};
}

const ColourSettings& colourSettings() { return settings; }

int32_t loadSettings(const char* /*fileName*/) { return 1; }

void setColourSettingsForTesting(const ColourSettings& newSettings) { settings = newSettings; }

}  // namespace brandolis
