#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

namespace mirrow::platform {
class SecureStorage;
}

namespace mirrow::host {

// The desktop's secret service (through QtKeychain and Qt D-Bus) lives in a module of its own beside the
// program, loaded the first time secure storage is used and only where a session bus may exist: most of
// the libraries it pulls in are not needed for the first frame, nor at all on a machine without one.
struct KeychainModule {
    // Whether a secret service runs on the session bus or can be started there. Blocking: call it on a
    // worker.
    bool (*secretServiceOnBus)();
    // Whether the keychain answers a read in time; on the UI thread.
    QCoro::Task<bool> (*keychainAnswers)();
    // Secure storage in the secret service; used from the UI thread.
    std::shared_ptr<platform::SecureStorage> (*createStorage)();
};

// The module's file, beside the program, and the function it exports.
inline constexpr const char *kKeychainModuleFile = "libMirrowKeychain.so";
inline constexpr const char *kKeychainModuleEntry = "mirrowKeychainModule";
using KeychainModuleEntry = const KeychainModule *(*)();

// Loads the module at `path` once per process (later calls for the same path give the first answer); null
// when it is missing or does not load. Thread-safe.
const KeychainModule *loadKeychainModule(const QString &path);

// False when nothing says a session bus could be reached: no bus address, no user bus socket in the
// runtime folder, no display to start one from. The module is then never loaded.
bool sessionBusMayExist();

}  // namespace mirrow::host
