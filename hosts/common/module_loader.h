// SPDX-License-Identifier: MIT
// Loads a module by path, as every host does: dlopen, QueryModule, and from
// then on only the record's entry points.
#pragma once

#include <memory>
#include <string>

#include <brandolis/brandolis.h>

namespace brandolis::host {

// A loaded module. The library stays loaded for as long as this lives; the
// record and its entry points belong to it.
struct LoadedModule {
    std::string path;
    std::shared_ptr<void> library;
    const ModuleRecord* record = nullptr;
};

// Loads the module at path and checks its record: a UsageError in plain words
// for a missing file, a file that is not a library, a library without
// QueryModule, no record, or a record with a null entry point.
LoadedModule loadModule(const std::string& path);

// The same checks as loadModule, but the library loaded is a private copy of
// the file, so that this load has a fire of its own: the dynamic loader hands
// every dlopen of one file the same copy, and one loaded module is one fire.
LoadedModule loadPrivateModule(const std::string& path);

// The module of the same build or installation as the file self:
// ../module/brandolis.so beside it in the build tree, otherwise
// installedFromSelfDir taken from self's directory. Empty when neither exists.
std::string moduleBeside(const std::string& self, const std::string& installedFromSelfDir);

// moduleBeside for the plugin this library is linked into (the element, the
// OBS source, the VLC filter): the shared object holding this very code.
// Empty where the loader cannot name that file.
std::string moduleBesideThisPlugin(const std::string& installedFromSelfDir);

}  // namespace brandolis::host
