#include "network_libraries.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace mirrow::engine {
namespace {

// In the order of their dependencies; each made global, so the libraries loaded before them (and their
// stubs) find their symbols.
constexpr const char *kNetworkLibraries[] = {MIRROW_QT_NETWORK_LIBRARY, MIRROW_QCORO_NETWORK_LIBRARY};

bool g_loaded = false;

}  // namespace

bool loadNetworkLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_loaded = true;
        for (const char *name : kNetworkLibraries) {
            if (!dlopen(name, RTLD_NOW | RTLD_GLOBAL)) {
                std::fprintf(stderr, "MirrowVPN: cannot load %s: %s\n", name, dlerror());
                g_loaded = false;
            }
        }
    });
    return g_loaded;
}

}  // namespace mirrow::engine

extern "C" void *mirrowNetworkFunction(const char *name, void **slot)
{
    void *function = mirrow::engine::loadNetworkLibraries() ? dlsym(RTLD_DEFAULT, name) : nullptr;
    if (!function) {
        std::fprintf(stderr, "MirrowVPN: no network function %s\n", name);
        std::abort();
    }
    __atomic_store_n(slot, function, __ATOMIC_RELEASE);
    return function;
}
