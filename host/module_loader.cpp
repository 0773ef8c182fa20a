// Loading a module by path and checking what QueryModule hands back.
#include "host/module_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "host/host_error.h"

namespace brandolis::host {

namespace fs = std::filesystem;

namespace {

// Finds a module file, opens it as a shared library and accepts it only if its query function
// returns a record with the four entry points filled in. Each check throws a UsageError that names
// the path and the reason, so a caller that gets a LoadedModule can call those entry points
// without testing them. When no path is given, defaultModulePath supplies one for loadModule.
std::string missingEntryPoint(const ModuleRecord& record) {
    if (record.start == nullptr) return "start";
    if (record.drawFrame == nullptr) return "drawFrame";
    if (record.stubEntry == nullptr) return "stubEntry";
    if (record.loadSettings == nullptr) return "loadSettings";
    return {};
}

}  // namespace

LoadedModule loadModule(const std::string& path) {
    std::error_code error;
    const auto status = fs::status(path, error);
    if (!fs::exists(status)) throw UsageError("module " + path + ": no such file");
    if (!fs::is_regular_file(status)) throw UsageError("module " + path + ": not a regular file");

    // dlopen searches the library path for a bare name; a host names a file.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw UsageError("module " + path + ": not a loadable library (" + (why ? why : "unknown reason") + ")");
    }
    // Owning the handle from here on means the throws below also close the library. The result
    // carries this owner along with the record, because the record may lie in the library's own
    // memory and must not outlive it.
    std::shared_ptr<void> library(handle, [](void* h) { dlclose(h); });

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

// Looks relative to the running program, not the working directory. A program in /x/host first
// tries /x/host/../module/brandolis.so, returned as /x/module/brandolis.so, then the installed
// place. The first regular file wins, and a candidate that cannot be examined is passed over.
std::string defaultModulePath() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) throw UsageError("cannot find this program's own path; name a module with --module PATH");
    const fs::path here = self.parent_path();
    const fs::path candidates[] = {
        here / ".." / "module" / "brandolis.so",
        here / BRANDOLIS_INSTALLED_MODULE_FROM_BIN,
    };
    for (const fs::path& candidate : candidates)
        if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal().string();
    throw UsageError("no brandolis.so found beside " + self.string() + "; name a module with --module PATH");
}

}  // namespace brandolis::host
