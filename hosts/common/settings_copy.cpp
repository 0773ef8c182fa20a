// SPDX-License-Identifier: MIT
// Copying the user's settings file, noticing when it changes, and telling
// what the module corrected in the copy.
#include "hosts/common/settings_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>

namespace brandolis::host {

namespace {

// The module reads no settings file larger than this; a copy of a larger one
// would only cost the time and space.
constexpr off_t kMaxSettingsBytes = off_t{16} << 20;

const char* const kKeys[] = {"Red(0-255)", "Green(0-255)", "Blue(0-255)"};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A key's value in the [Brandolis] section of text: the first one, as the
// reader takes it; section and key names in any case.
std::optional<std::string> valueOf(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    bool inSection = false;
    while (std::getline(lines, line)) {
        const std::string entry = trimmed(line);
        if (!entry.empty() && entry.front() == '[') {
            const auto close = entry.find(']');
            inSection = close != std::string::npos && lower(trimmed(entry.substr(1, close - 1))) == "brandolis";
            continue;
        }
        const auto equals = entry.find('=');
        if (inSection && equals != std::string::npos && lower(trimmed(entry.substr(0, equals))) == lower(key))
            return trimmed(entry.substr(equals + 1));
    }
    return std::nullopt;
}

std::optional<std::string> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

}  // namespace

FileIdentity identityOf(const std::string& path) {
    struct stat status {};
    FileIdentity identity;
    if (stat(path.c_str(), &status) != 0) return identity;
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modifiedSeconds = status.st_mtim.tv_sec;
    identity.modifiedNanoseconds = status.st_mtim.tv_nsec;
    return identity;
}

std::string SettingsCopy::copyFrom(const std::string& path) {
    source_ = path;
    identity_ = identityOf(path);
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return "no such file";
    if (!S_ISREG(status.st_mode)) return "not a regular file";
    if (access(path.c_str(), R_OK) != 0) return "not readable";
    if (status.st_size > kMaxSettingsBytes) return "larger than 16 MiB";
    const std::optional<std::string> text = readWhole(path);
    if (!text) return "not readable";
    if (!private_) private_ = std::make_unique<host::TemporarySettings>();
    {
        std::ofstream out(private_->file, std::ios::binary | std::ios::trunc);
        out << *text;
        if (!out.flush()) return "cannot copy it to " + private_->file;
    }
    original_ = *text;
    return {};
}

const std::string& SettingsCopy::copyPath() const { return private_->file; }

bool SettingsCopy::sourceChanged() const { return !source_.empty() && identityOf(source_) != identity_; }

std::vector<std::string> SettingsCopy::corrections() const {
    std::vector<std::string> found;
    const std::optional<std::string> now = readWhole(private_->file);
    if (!now || *now == original_) return found;
    for (const char* key : kKeys) {
        const std::optional<std::string> before = valueOf(original_, key);
        const std::optional<std::string> after = valueOf(*now, key);
        if (before == after) continue;
        found.push_back((before ? std::string(key) + "=" + *before : std::string(key) + " missing") + ", used " +
                        after.value_or("?"));
    }
    // Something changed that the keys above do not show (a text in another
    // encoding, say): still worth a word.
    if (found.empty()) found.push_back("some values");
    return found;
}

CopyLoad SettingsCopy::load(const LoadedModule& module, const std::string& path) {
    CopyLoad outcome;
    outcome.why = copyFrom(path);
    if (!outcome.why.empty()) return outcome;
    module.record->loadSettings(copyPath().c_str());
    outcome.corrections = corrections();
    return outcome;
}

std::string correctionWarning(const std::string& path, const std::string& correction) {
    return "settings file " + path + ": the module corrected " + correction +
           "; the file is left as it is, so correct it there";
}

}  // namespace brandolis::host
