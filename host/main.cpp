// brandolis: a host for Brandolis modules. For now: `info`, which loads a module
// by path and prints its record.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <brandolis/brandolis.h>

// Opens the module named on the command line, or the built-in default, asks its query function for
// the record and prints the fields to standard output. Each step needs the one before it, and a
// failed load or symbol lookup returns 2 with a message on standard error. The library stays open
// until exit, so the record can be read while printing.
int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "info") != 0) {
        std::fprintf(stderr, "usage: brandolis info [--module PATH]\n");
        return 2;
    }
    std::string path = BRANDOLIS_DEFAULT_MODULE;
    // With exactly four arguments, argv[3] is known to exist.
    if (argc == 4 && std::strcmp(argv[2], "--module") == 0) path = argv[3];

    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "brandolis: cannot load module %s: %s\n", path.c_str(), dlerror());
        return 2;
    }
    auto query = reinterpret_cast<BrandolisQueryModule>(dlsym(handle, BRANDOLIS_QUERY_MODULE_SYMBOL));
    if (query == nullptr) {
        std::fprintf(stderr, "brandolis: %s has no QueryModule: not a module of this kind\n", path.c_str());
        return 2;
    }
    const ModuleRecord* record = query();
    std::printf("module        %s\n", path.c_str());
    // The name may be null, which printf must not get for %s.
    std::printf("displayName   %s\n", record->displayName ? record->displayName : "(null)");
    std::printf("version       %u\n", record->version);
    std::printf("requiredData  %u\n", record->requiredData);
    std::printf("entry points  start %p, drawFrame %p, stubEntry %p, loadSettings %p\n",
                reinterpret_cast<void*>(record->start), reinterpret_cast<void*>(record->drawFrame),
                reinterpret_cast<void*>(record->stubEntry), reinterpret_cast<void*>(record->loadSettings));
    return 0;
}
