// SPDX-License-Identifier: MIT
// Writing colour settings into a temporary settings file and loading them.
#include "hosts/common/settings_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace fs = std::filesystem;

// Red 255, green 128 and blue 0 give the section line, then Red(0-255)=255, Green(0-255)=128 and
// Blue(0-255)=0.
std::string settingsText(const Colour& colour) {
    return "[Brandolis]\nRed(0-255)=" + std::to_string(colour.red) + "\nGreen(0-255)=" + std::to_string(colour.green) +
           "\nBlue(0-255)=" + std::to_string(colour.blue) + "\n";
}

TemporarySettings::TemporarySettings() {
    std::string pattern = (fs::temp_directory_path() / "brandolis-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw HostFailure("cannot make a temporary directory for the colour settings");
    directory = buffer.data();
    file = (fs::path(directory) / "brandolis.ini").string();
}

TemporarySettings::~TemporarySettings() {
    // With an error code, a failed removal is dropped; an exception leaving a destructor would end
    // the program.
    std::error_code ignored;
    fs::remove_all(directory, ignored);
}

void TemporarySettings::apply(const LoadedModule& module, const Colour& colour) {
    {
        std::ofstream out(file, std::ios::trunc);
        out << settingsText(colour);
        // Flushing here brings out write errors still hidden in the buffer, and the block's end
        // closes the file before the module opens it.
        if (!out.flush()) throw HostFailure("cannot write the colour settings to " + file);
    }
    module.record->loadSettings(file.c_str());
}

}  // namespace brandolis::host
