// SPDX-License-Identifier: MIT
// Loading a module by path and checking what QueryModule hands back.
#include "hosts/common/module_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace fs = std::filesystem;

namespace {

std::string missingEntryPoint(const ModuleRecord& record) {
    if (record.start == nullptr) return "start";
    if (record.drawFrame == nullptr) return "drawFrame";
    if (record.stubEntry == nullptr) return "stubEntry";
    if (record.loadSettings == nullptr) return "loadSettings";
    return {};
}

void checkModuleFile(const std::string& path) {
    std::error_code error;
    const auto status = fs::status(path, error);
    if (!fs::exists(status)) throw UsageError("module " + path + ": no such file");
    if (!fs::is_regular_file(status)) throw UsageError("module " + path + ": not a regular file");
}

// Opens openPath, the library that stands for the module at path, and checks
// its record; afterClose runs once the library is unloaded again.
LoadedModule openModule(const std::string& path, const std::string& openPath, std::function<void()> afterClose) {
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        if (afterClose) afterClose();
        throw UsageError("module " + path + ": not a loadable library (" + (why ? why : "unknown reason") + ")");
    }
    std::shared_ptr<void> library(handle, [afterClose](void* h) {
        dlclose(h);
        if (afterClose) afterClose();
    });

    void* symbol = dlsym(handle, BRANDOLIS_QUERY_MODULE_SYMBOL);
    if (symbol == nullptr)
        throw UsageError("module " + path + ": a library, but not a Brandolis module (it has no " +
                         BRANDOLIS_QUERY_MODULE_SYMBOL + ")");
    auto query = reinterpret_cast<BrandolisQueryModule>(symbol);
    const ModuleRecord* record = query();
    if (record == nullptr) throw UsageError("module " + path + ": QueryModule returned no record");
    if (const std::string missing = missingEntryPoint(*record); !missing.empty())
        throw UsageError("module " + path + ": its record has no " + missing + " entry point");
    return {path, std::move(library), record};
}

// An anonymous in-memory file holding a copy of path. It has an identity of
// its own, so the loader cannot take it for an earlier load, it leaves nothing
// on disk, and it works where the temporary directory is mounted noexec.
int privateCopyOf(const std::string& path) {
    const int source = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) throw UsageError("module " + path + ": cannot be read (" + std::strerror(errno) + ")");
    const int copy = memfd_create("brandolis-module", MFD_CLOEXEC);
    if (copy < 0) {
        const int why = errno;
        close(source);
        throw HostFailure("module " + path + ": cannot make a private copy (" + std::strerror(why) + ")");
    }
    for (;;) {
        const ssize_t sent = sendfile(copy, source, nullptr, 1 << 20);
        if (sent == 0) break;
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0) {
            const int why = errno;
            close(source);
            close(copy);
            throw HostFailure("module " + path + ": cannot make a private copy (" + std::strerror(why) + ")");
        }
    }
    close(source);
    return copy;
}

}  // namespace

LoadedModule loadModule(const std::string& path) {
    checkModuleFile(path);
    // dlopen searches the library path for a bare name; a host names a file.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    return openModule(path, openPath, {});
}

LoadedModule loadPrivateModule(const std::string& path) {
    checkModuleFile(path);
    const int copy = privateCopyOf(path);
    return openModule(path, "/proc/self/fd/" + std::to_string(copy), [copy] { close(copy); });
}

std::string moduleBeside(const std::string& self, const std::string& installedFromSelfDir) {
    std::error_code error;
    const fs::path here = fs::path(self).parent_path();
    const fs::path candidates[] = {
        here / ".." / "module" / "brandolis.so",
        here / installedFromSelfDir,
    };
    for (const fs::path& candidate : candidates)
        if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal().string();
    return {};
}

std::string moduleBesideThisPlugin(const std::string& installedFromSelfDir) {
    Dl_info info{};
    // This library is linked into each plugin, so an address of its own
    // names the plugin's file.
    if (dladdr(reinterpret_cast<void*>(&moduleBesideThisPlugin), &info) == 0 || info.dli_fname == nullptr) return {};
    return moduleBeside(info.dli_fname, installedFromSelfDir);
}

}  // namespace brandolis::host
