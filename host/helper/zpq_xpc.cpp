/*
 * Ties a host to its helper program: installing it, opening an XPC connection and asking which
 * build is installed. The expected build comes from the constructor, directly or from the bundle
 * information file, and is what the version check compares against. Installing and checking report
 * through callbacks instead of return values. The callbacks capture copies of what they need and
 * not the ZPQXPC object itself.
 */
#include "zpq_xpc.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "async/answered_once.h"
#include "helper_build.h"
#include "helper_client.h"
#include "zpq_helper_proxy.h"

namespace mirrow::host {
namespace {

// A file that can't be opened, broken JSON or a top-level array all end as an empty object, so the
// caller sees missing keys and not an error.
QJsonObject readBundleInfo(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A number is not converted: a build written as 42 without quotes yields an empty string.
QString textOf(const QJsonObject &info, const char *key)
{
    const QJsonValue value = info.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

void writeLine(const QString &line)
{
    std::fputs(line.toLocal8Bit().append('\n').constData(), stdout);
    // Stdout is block-buffered when it is a pipe or file, so without the flush a line could stay
    // unseen until much later.
    std::fflush(stdout);
}

}  // namespace

ZPQXPC::ZPQXPC(HelperSettings settings, std::shared_ptr<platform::HelperInstaller> installer)
    : m_settings(std::move(settings)), m_installer(std::move(installer))
{
    // Reads through m_settings because the `settings` parameter has already been moved from.
    const QJsonObject info = readBundleInfo(m_settings.bundleInfoFile);
    m_ver = textOf(info, "HelperCFBundleShortVersionString");
    m_bld = textOf(info, "HelperCFBundleVersion");
    if (!m_installer)
        m_installer = std::make_shared<platform::BlessingInstaller>();
}

ZPQXPC::ZPQXPC(QString ver, QString bld, HelperSettings settings,
               std::shared_ptr<platform::HelperInstaller> installer)
    : m_ver(std::move(ver)), m_bld(std::move(bld)), m_settings(std::move(settings)), m_installer(std::move(installer))
{
    if (!m_installer)
        m_installer = std::make_shared<platform::BlessingInstaller>();
}

XPCError ZPQXPC::installError(const platform::HelperInstallFailure &failure)
{
    using Stage = platform::HelperInstallFailure::Stage;
    switch (failure.stage) {
    case Stage::Authorization:
        return XPCError::helperInstallation(
            QStringLiteral("Unable to get a valid empty authorization reference to load Helper daemon"));
    case Stage::Consent:
        return XPCError::helperInstallation(
            QStringLiteral("Unable to get a valid loading authorization reference to load Helper daemon"));
    // Only this stage adds the installer's own detail to its text, in the return after the switch.
    case Stage::Install:
        break;
    }
    return XPCError::helperInstallation(QStringLiteral("Error while installing the Helper: ") + failure.detail);
}

void ZPQXPC::installHelper(QObject *context, std::function<void(std::optional<XPCError>)> done) const
{
    m_installer->install(m_settings.installerSettings(), context,
                         [done = std::move(done)](std::optional<platform::HelperInstallFailure> failure) {
                             if (failure)
                                 done(installError(*failure));
                             else
                                 done(std::nullopt);
                         });
}

std::shared_ptr<xpc::XpcConnection> ZPQXPC::connectHelper(HelperClient *plugin,
                                                          std::function<void()> invalidationAction) const
{
    auto connection = xpc::XpcConnection::create(m_settings.serviceName,
                                                 xpc::XpcConnection::kPrivilegedMachServiceOption,
                                                 m_settings.xpcSettings());
    connection->setRemoteObjectInterface(zpqHelperInterface());
    // The handler looks for the installed file when the connection becomes invalid, not when it is
    // made, so the message reflects the state at that moment.
    connection->setInvalidationHandler([installPath = m_settings.installPath(), invalidationAction] {
        writeLine(QFile::exists(installPath) ? QStringLiteral("Unable to connect to Helper although it is installed")
                                             : QStringLiteral("Helper is not installed"));
        if (invalidationAction)
            invalidationAction();
    });
    if (plugin) {
        // The handler gets the serial and not the connection, since a connection owning a handler
        // that owns it would never be freed.
        const quint64 serial = connection->serial();
        connection->setInterruptionHandler(plugin->onMain([plugin, serial] { plugin->connectionInterrupted(serial); }));
    }
    // Comes last so that the interface and both handlers are in place before the connection starts
    // working.
    connection->resume();
    return connection;
}

void ZPQXPC::checkHelperVersion(const std::shared_ptr<xpc::XpcConnection> &connection, QObject *context,
                                std::function<void(std::optional<bool>)> deliver) const
{
    if (!connection) {
        writeLine(QStringLiteral("Helper not initialized"));
        deliver(std::nullopt);
        return;
    }
    // The reply, the message error and the time-out compete for this one claim. The first delivers
    // its outcome and the others do nothing, so a reply after the time-out is dropped.
    auto answered = AnsweredOnce::create();
    auto deliverOnce = [answered, deliver = std::move(deliver)](std::optional<bool> outcome) {
        if (answered->claim())
            deliver(outcome);
    };
    auto proxy = helperProxy(connection, [deliverOnce](const xpc::XpcMessageError &) { deliverOnce(std::nullopt); });
    if (!proxy) {
        deliverOnce(std::nullopt);
        return;
    }
    // The short version text is ignored; only the build decides.
    proxy->getVersionWithCompletion([deliverOnce, expected = m_bld](const QString &, const QString &build) {
        deliverOnce(isInstalledBuildOlder(build, expected));
    });
    m_settings.timer().schedule(m_settings.timeouts.versionCheck, context, [deliverOnce] { deliverOnce(std::nullopt); });
}

}  // namespace mirrow::host
