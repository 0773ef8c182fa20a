// SPDX-License-Identifier: MIT
// The user's settings file as the element's module sees it: a private copy,
// so that whatever the module writes back goes into the copy and the user's
// file keeps every byte.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "hosts/common/settings_file.h"

namespace brandolis::host {

// What identifies one version of a file: a change to any of these makes a
// new copy.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const std::string& path);

class SettingsCopy {
public:
    // Copies the file at path into the private directory. Returns why it
    // cannot be used, and then keeps the copy it had; empty on success.
    std::string copyFrom(const std::string& path);

    // The copy the module loads.
    const std::string& copyPath() const;

    // Whether the user's file is no longer the version last copied (or
    // last found missing or unusable).
    bool sourceChanged() const;

    // After the module has loaded the copy: each value it corrected, as
    // `Key=found` (or `Key missing`) and what it put there instead.
    std::vector<std::string> corrections() const;

private:
    std::unique_ptr<TemporarySettings> private_;
    std::string source_;
    FileIdentity identity_;
    std::string original_;  // the text as copied
};

}  // namespace brandolis::host
