#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "helper_settings.h"
#include "platform/helper_installer.h"
#include "platform/xpc_connection.h"
#include "xpc_error.h"

namespace mirrow::host {

class HelperClient;

// The helper build this host expects, and the operations to install, connect to and check the helper.
// Each plug-in that talks to the helper holds one.
class ZPQXPC {
public:
    // Reads the expected build from the settings' bundle information file.
    explicit ZPQXPC(HelperSettings settings, std::shared_ptr<platform::HelperInstaller> installer = nullptr);
    ZPQXPC(QString ver, QString bld, HelperSettings settings,
           std::shared_ptr<platform::HelperInstaller> installer = nullptr);

    // "HelperCFBundleShortVersionString" and "HelperCFBundleVersion"; empty when missing or not a text.
    const QString &ver() const { return m_ver; }
    const QString &bld() const { return m_bld; }
    const HelperSettings &settings() const { return m_settings; }

    // Copies the helper into place, asking for consent where needed; `done` runs later on `context`'s
    // thread with the error, or none once it is installed. Never blocks.
    void installHelper(QObject *context, std::function<void(std::optional<XPCError>)> done) const;

    // Makes and resumes a connection to the helper. Its invalidation handler logs why and runs
    // `invalidationAction`; with a client, an interruption makes that client reconnect. Both run on the
    // connection's thread.
    std::shared_ptr<xpc::XpcConnection> connectHelper(HelperClient *plugin,
                                                      std::function<void()> invalidationAction) const;

    // Asks the installed helper for its build: `deliver` receives true when it is older than bld(), false
    // when it is not, none when there is no connection, the message fails or no answer comes within the
    // time-out. `deliver` runs once, on any thread; the time-out runs on `context`'s thread.
    void checkHelperVersion(const std::shared_ptr<xpc::XpcConnection> &connection, QObject *context,
                            std::function<void(std::optional<bool>)> deliver) const;

    // The texts an installation failure carries.
    static XPCError installError(const platform::HelperInstallFailure &failure);

private:
    QString m_ver;
    QString m_bld;
    HelperSettings m_settings;
    std::shared_ptr<platform::HelperInstaller> m_installer;
};

}  // namespace mirrow::host
