// SPDX-License-Identifier: MIT
// The user's settings file as a host's module sees it: a private copy, so
// that whatever the module writes back goes into the copy and the user's file
// keeps every byte.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "hosts/common/module_loader.h"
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

// What loading a user's file through the copy came to.
struct CopyLoad {
    std::string why;                       // why the file cannot be used; empty when it was loaded
    std::vector<std::string> corrections;  // what the module corrected in the copy
};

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

    // Copies path afresh and has module load the copy; a file that cannot
    // be used loads nothing.
    CopyLoad load(const LoadedModule& module, const std::string& path);

private:
    std::unique_ptr<TemporarySettings> private_;
    std::string source_;
    FileIdentity identity_;
    std::string original_;  // the text as copied
};

// One line of a host's log for one correction (as corrections() gives it),
// telling that the user's file at path is left as it was.
std::string correctionWarning(const std::string& path, const std::string& correction);

}  // namespace brandolis::host
