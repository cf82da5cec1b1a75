#include "node_tls_library.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

#include <QtGlobal>

namespace mirrow::app {
namespace {

// The soname of the major version the program is built against ("libssl.so.3").
#define MIRROW_TEXT(x) #x
#define MIRROW_SONAME(major) "libssl.so." MIRROW_TEXT(major)
constexpr const char *kSslSoname = MIRROW_SONAME(OPENSSL_VERSION_MAJOR);
#undef MIRROW_SONAME
#undef MIRROW_TEXT

// The sanitizers' runtime refuses a deeply bound library (its memory calls would go around the runtime's
// own), so a sanitized build binds the library the usual way.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIRROW_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MIRROW_SANITIZED_BUILD 1
#endif
#endif
#ifdef MIRROW_SANITIZED_BUILD
constexpr int kDeepBind = 0;
#else
constexpr int kDeepBind = RTLD_DEEPBIND;
#endif

template <typename Function>
bool resolve(void *library, const char *name, Function &slot)
{
    slot = reinterpret_cast<Function>(::dlsym(library, name));
    return slot != nullptr;
}

const NodeTlsLibrary *load()
{
    // Looked up in its own scope first: the library and its crypto library bind to each other, never to a
    // copy of the crypto functions linked into something else here. The crypto functions are found through
    // the TLS library's handle, which searches its dependencies too.
    void *library = ::dlopen(kSslSoname, RTLD_NOW | RTLD_LOCAL | kDeepBind);
    if (!library) {
        qWarning("cannot load %s: %s", kSslSoname, ::dlerror());
        return nullptr;
    }
    // Kept for the life of the process, as the library itself.
    static NodeTlsLibrary api;
    bool complete = true;
#define MIRROW_NODE_TLS_RESOLVE(name) complete = resolve(library, #name, api.name) && complete;
    MIRROW_NODE_TLS_FUNCTIONS(MIRROW_NODE_TLS_RESOLVE)
#undef MIRROW_NODE_TLS_RESOLVE
    if (!complete) {
        qWarning("%s lacks a function the node tests need", kSslSoname);
        return nullptr;
    }
    return &api;
}

}  // namespace

const NodeTlsLibrary *nodeTlsLibrary()
{
    static const NodeTlsLibrary *loaded = load();
    return loaded;
}

}  // namespace mirrow::app
