#include "open_ssl_library.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

#include <QtGlobal>

namespace mirrow::engine {
namespace {

// The soname of the major version the program is built against ("libcrypto.so.3").
#define MIRROW_TEXT(x) #x
#define MIRROW_SONAME(major) "libcrypto.so." MIRROW_TEXT(major)
constexpr const char *kCryptoSoname = MIRROW_SONAME(OPENSSL_VERSION_MAJOR);
#undef MIRROW_SONAME
#undef MIRROW_TEXT

template <typename Function>
bool resolve(void *library, const char *name, Function &slot) {
    slot = reinterpret_cast<Function>(::dlsym(library, name));
    return slot != nullptr;
}

const OpenSslLibrary *load() {
    void *library = ::dlopen(kCryptoSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qWarning("cannot load %s: %s", kCryptoSoname, ::dlerror());
        return nullptr;
    }
    // Kept for the life of the process, as the library itself.
    static OpenSslLibrary api;
    bool complete = true;
#define MIRROW_OPENSSL_RESOLVE(name) complete = resolve(library, #name, api.name) && complete;
    MIRROW_OPENSSL_FUNCTIONS(MIRROW_OPENSSL_RESOLVE)
#undef MIRROW_OPENSSL_RESOLVE
    if (!complete) {
        qWarning("%s lacks a function the program needs", kCryptoSoname);
        return nullptr;
    }
    return &api;
}

}  // namespace

const OpenSslLibrary *openSsl() {
    static const OpenSslLibrary *loaded = load();
    return loaded;
}

}  // namespace mirrow::engine
