#pragma once

#include <memory>

#include "platform/secure_storage.h"

namespace mirrow::app {

// The program's secure storage as a background context sees it. The platform's storage serves the thread it
// was made on (the app's main thread) and keeps its operations in order there, so each operation is handed to
// that thread and its outcome (value or error) comes back to the caller's thread. The values are the only
// thing the contexts share; no object of the caller's crosses over.
class MainThreadSecureStorage final : public platform::SecureStorage {
public:
    explicit MainThreadSecureStorage(std::shared_ptr<platform::SecureStorage> storage);

    QCoro::Task<std::optional<QString>> read(const QString &key, const platform::SecureStorageOptions &options) override;
    QCoro::Task<> write(const QString &key, const QString &value, const platform::SecureStorageOptions &options) override;
    QCoro::Task<> remove(const QString &key, const platform::SecureStorageOptions &options) override;
    QCoro::Task<bool> isSystemSecretStore() override;

private:
    std::shared_ptr<platform::SecureStorage> m_storage;
};

}  // namespace mirrow::app
