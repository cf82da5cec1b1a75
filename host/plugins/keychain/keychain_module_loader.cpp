/*
 * Finds the keychain module for the program: one function loads the library and asks its exported
 * entry for the table of functions, remembering the answer by path, and the other judges from the
 * environment whether loading is worthwhile.
 */
#include "keychain_module.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QString>
#include <QtGlobal>

namespace mirrow::host {

const KeychainModule *loadKeychainModule(const QString &path)
{
    static QMutex guard;
    // Kept loaded for the life of the process: the storage a module creates lives in it.
    static QHash<QString, const KeychainModule *> loaded;
    // Held through the load itself, so a second thread asking for the same path waits and then
    // finds the stored answer.
    QMutexLocker lock(&guard);
    if (const auto known = loaded.constFind(path); known != loaded.cend())
        return *known;
    const KeychainModule *module = nullptr;
    if (QFileInfo::exists(path)) {
        auto *library = new QLibrary(path);
        if (!library->load())
            qWarning().noquote() << "secure storage: the secret service module does not load:" << library->errorString();
        else if (auto entry = reinterpret_cast<KeychainModuleEntry>(library->resolve(kKeychainModuleEntry)))
            module = entry();
    }
    // A null is stored too: a module that was missing at the first call is not looked for again.
    loaded.insert(path, module);
    return module;
}

bool sessionBusMayExist()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !qEnvironmentVariableIsEmpty("DISPLAY"))
        return true;
    // With XDG_RUNTIME_DIR=/run/user/1000 this looks for /run/user/1000/bus; without the empty
    // check it would test /bus at the root.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

}  // namespace mirrow::host
