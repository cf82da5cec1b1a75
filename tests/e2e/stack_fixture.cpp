#include "stack_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QtEndian>

#include <unistd.h>

#include "app_delegate.h"
#include "core/router/app_navigation.h"
#include "core/core_library.h"
#include "main_window.h"
#include "platform/preferences.h"
#include "platform/user_notification.h"
#include "plugins/plugins.h"
#include "support/run_task.h"
#include "support/stand_in_helper.h"

namespace mirrow::e2e {
namespace {

using namespace std::chrono_literals;

const QString kBundle = QStringLiteral(MIRROW_BUNDLE_DIR "/Contents");
const QString kTools = QStringLiteral(MIRROW_TOOLS_DIR);
// The app library this executable links (the bundle's own exports only its entry).
const QString kAppLibrary = QStringLiteral(MIRROW_APP_LIBRARY);

void ownerOnly(const QString &folder)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QByteArray frame(const QJsonObject &object)
{
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray length(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), length.data());
    return length + body;
}

}  // namespace

OutsideProgram::~OutsideProgram() { kill(); }

QString OutsideProgram::start(const QString &program, const QStringList &arguments, const QString &readyText)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(5000))
        return {};
    QByteArray &output = m_output;
    output.clear();
    for (int i = 0; i < 100; ++i) {
        m_process.waitForReadyRead(100);
        output += m_process.readAll();
        for (const QByteArray &line : output.split('\n'))
            if (line.contains(readyText.toUtf8()) && output.endsWith('\n'))
                return QString::fromUtf8(line.trimmed());
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    qWarning().noquote() << program << "did not get ready:" << output;
    return {};
}

void OutsideProgram::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

Stack::Stack(bool packetTunnel) : m_packetTunnel(packetTunnel) {}

Stack::~Stack()
{
    m_window.reset();
    m_delegate.reset();
}

QString Stack::makeBundle()
{
    // With the packet tunnel this executable lies in a bundle of its own (the system's tunnel back-end finds
    // its extension beside the executable, as in the program). With the helper the bundle is the test's own,
    // since its stand-in file names this test's folders. The rest of the bundle is the build's, linked in,
    // and the app library loaded here is the one this test links.
    m_appDir = m_packetTunnel ? QCoreApplication::applicationDirPath() : path("bundle/Contents/MacOS");
    const QString contents = QDir(m_appDir + "/..").absolutePath();
    for (const char *folder : {"MacOS", "Frameworks", "Library/LaunchServices", "PlugIns", "Resources"})
        QDir().mkpath(contents + "/" + folder);
    // The product's parts, and the fake helper where a bundle keeps its helper (the product's has none).
    const std::pair<QString, QString> entries[] = {
        {kAppLibrary, "MacOS/libApp.so"},
        {kBundle + "/Frameworks/libcore.so", "Frameworks/libcore.so"},
        {kBundle + "/Info.json", "Info.json"},
        {kBundle + "/Resources/install-helper-service.sh", "Resources/install-helper-service.sh"},
        {kTools + "/fake-helper", "Library/LaunchServices/com.brindwell.app.helper"},
    };
    for (const auto &[source, entry] : entries) {
        const QString from = QFileInfo(source).absoluteFilePath();
        const QString to = contents + "/" + entry;
        // Tests of this executable may run side by side: a link already in place stays.
        const auto linked = [&] { return QFileInfo(to).symLinkTarget() == from; };
        if (linked())
            continue;
        QFile::remove(to);
        if (!QFile::link(from, to) && !linked())
            return QStringLiteral("cannot lay out %1").arg(to);
    }
    m_appex = contents + "/PlugIns/PacketTunnel.appex";
    // A descriptor left by an earlier run that was killed would switch a helper-mode run over.
    QFile::remove(m_appex);
    return {};
}

QString Stack::makePublisherKey()
{
    const QStringList steps[] = {
        {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", path("publisher-key.pem")},
        {"pkey", "-in", path("publisher-key.pem"), "-pubout", "-out", path("publisher.pem")},
    };
    for (const QStringList &step : steps) {
        QProcess openssl;
        openssl.start("openssl", step);
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return "openssl " + step.first() + " failed: " + openssl.readAllStandardError();
    }
    return {};
}

QString Stack::writeDeploymentSettings()
{
    // The public address is asked of the fake's own services on loopback, never of an outside host.
    QString base;
    QString stun;
    for (const QByteArray &line : m_service.output().split('\n')) {
        const QString text = QString::fromUtf8(line.trimmed());
        for (auto [marker, value] : {std::pair{QStringLiteral("public address services on "), &base},
                                     std::pair{QStringLiteral("public address STUN on "), &stun}})
            if (const qsizetype at = text.indexOf(marker); at >= 0)
                *value = text.mid(at + marker.size());
    }
    if (base.isEmpty() || stun.isEmpty())
        return "the fake service runs no public-address services";
    const QByteArray lines = "[update]\npublisherKeyFile=publisher.pem\n"
                             "[publicIp]\necho_url=" + base.toUtf8() + "/echo\ncountry_url=" + base.toUtf8() +
                             "\nsummary_url=" + base.toUtf8() + "/json\nstun_servers=" + stun.toUtf8() +
                             "\n[tls]\nextraRootsFile=public-ip-ca.pem\n" + m_extraSettings;
    QFile settings(path("deployment.ini"));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(lines) != lines.size())
        return "cannot write the deployment settings";
    qputenv("MIRROW_SETTINGS", path("deployment.ini").toUtf8());
    return {};
}

bool Stack::signPackage(const QString &file) const
{
    QProcess openssl;
    openssl.start("openssl", {"dgst", "-sha256", "-sigopt", "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:digest",
                              "-sign", path("publisher-key.pem"), "-out", file + ".sig", file});
    return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
}

QString Stack::start()
{
    if (!m_root.isValid())
        return "no temporary folder";
    // The app's folders, the program's names and a desktop without a notification service, so the
    // host's notifications come to this test.
    for (const auto &[name, folder] :
         {std::pair{"HOME", "home"}, {"XDG_DATA_HOME", "home/data"}, {"XDG_CONFIG_HOME", "home/config"},
          {"XDG_RUNTIME_DIR", "run"}}) {
        ownerOnly(path(folder));
        qputenv(name, path(folder).toUtf8());
    }
    if (m_sessionBus.isEmpty()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path("no-bus").toUtf8());
        qputenv("MIRROW_SECURE_STORAGE", "file");
    } else {
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_sessionBus.toUtf8());
        qunsetenv("MIRROW_SECURE_STORAGE");
    }
    QCoreApplication::setApplicationName("MirrowVPN");
    QCoreApplication::setOrganizationName("Quenlark");
    host::platform::UserNotificationCenter::current().setFallback(
        [this](const host::platform::UserNotificationRequest &request) {
            m_notifications.append(request.title + ": " + request.body);
        });

    if (QString error = makeBundle(); !error.isEmpty())
        return error;
    if (QString error = makePublisherKey(); !error.isEmpty())
        return error;

    if (m_service
            .start(kTools + "/fake-service", {"--port", "0", "--public-ip-ca", path("public-ip-ca.pem")},
                   "public address STUN on ")
            .isEmpty())
        return "the fake service did not start";
    for (const QByteArray &line : m_service.output().split('\n'))
        if (const qsizetype at = line.indexOf("listening on "); at >= 0 && line.startsWith("fake-service listening"))
            qputenv("MIRROW_FAKE_SERVICE_URL", line.mid(at + 13).trimmed());
    if (QString error = writeDeploymentSettings(); !error.isEmpty())
        return error;

    if (m_packetTunnel) {
        m_tunnelSocket = path("run/tunnel.sock");
        if (m_tunnel
                .start(kTools + "/fake-tunnel",
                       {"--socket", m_tunnelSocket, "--appex", m_appex},
                       "fake-tunnel ready")
                .isEmpty())
            return "the fake tunnel did not start";
    } else {
        ownerOnly(path("helper-run"));
        ownerOnly(path("helper-root"));
        // Installing lays the helper and its units into a root of the test's own and tells a stand-in
        // service manager, which records its calls; the fake helper already runs as this user.
        QFile manager(path("systemctl"));
        if (!manager.open(QIODevice::WriteOnly) ||
            manager.write("#!/bin/sh\necho \"$*\" >> '" + path("systemctl-calls").toUtf8() + "'\n") <= 0)
            return "cannot write the service manager's stand-in";
        manager.close();
        manager.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!test::writeStandInHelper(QDir(m_appDir + "/..").absolutePath(),
                                      {path("helper-run"), path("helper-root"), {}, path("systemctl")}))
            return "cannot write the bundle's stand-in helper file";
        if (m_helper
                .start(kTools + "/fake-helper",
                       {"--socket-dir", path("helper-run"), "--log", path("helper-calls.jsonl")},
                       "fake-helper: listening")
                .isEmpty())
            return "the fake helper did not start";
    }

    auto &core = host::CoreLibrary::shared();
    if (!core.isLoaded() && !core.load(host::CoreLibrary::bundledPath(m_appDir)))
        return "cannot load the core library: " + core.errorText();

    // The user agreed to the privacy policy at an earlier start, so the start-up runs to its end without
    // waiting on the consent dialog.
    auto preferences = host::createFilePreferences(path("home/config/Quenlark/MirrowVPN/preferences.json"));
    test::runTask(preferences->open(), 10s);
    if (!test::runTask(preferences->setValue(QStringLiteral("privacyPolicyAgreed"), true), 10s))
        return "cannot store the privacy consent";

    m_delegate = std::make_unique<host::AppDelegate>();
    m_window = std::make_unique<host::MainWindow>();
    QString error;
    if (!m_window->awakeFromNib({}, &error, m_appDir))
        return "the app did not load: " + error;
    m_window->showWithContent();

    // The bootstrap writes its last marker when the root view is up.
    const QString log = path("home/data/Quenlark/MirrowVPN/logs.txt");
    const bool booted = test::spinUntil(
        [&] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("r()e");
        },
        30s);
    if (!booted)
        return "the bootstrap did not end";
    // The start-up goes on after the root view is up and switches the tunnel off for a user who is not
    // signed in; a test switching it on before that would see it go down again.
    if (!test::spinUntil([] { return app::appInitialized().isSet(); }, 30s))
        return "the start-up did not reach its first screen";
    return {};
}

engine::BinaryMessenger *Stack::appMessenger() const { return m_window ? m_window->engine().messenger : nullptr; }

QString Stack::installedHelper() const { return path("helper-root/usr/local/libexec/mirrowvpn/com.brindwell.app.helper"); }

QStringList Stack::serviceManagerCalls() const
{
    QFile calls(path("systemctl-calls"));
    if (!calls.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts);
}

QStringList Stack::helperCalls() const
{
    QStringList methods;
    QFile log(path("helper-calls.jsonl"));
    if (!log.open(QIODevice::ReadOnly))
        return methods;
    for (const QByteArray &line : log.readAll().split('\n'))
        if (!line.isEmpty())
            methods.append(QJsonDocument::fromJson(line).object().value("method").toString());
    return methods;
}

QJsonObject Stack::tunnelControl(const QJsonObject &command) const
{
    QLocalSocket socket;
    socket.connectToServer(m_tunnelSocket + ".control");
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(frame(command));
    socket.waitForBytesWritten(2000);
    QByteArray buffer;
    while (socket.waitForReadyRead(2000)) {
        buffer += socket.readAll();
        if (buffer.size() >= 4) {
            const quint32 length = qFromBigEndian<quint32>(buffer.constData());
            if (buffer.size() >= 4 + static_cast<qsizetype>(length))
                return QJsonDocument::fromJson(buffer.mid(4, length)).object();
        }
    }
    return {};
}

QStringList Stack::tunnelRecordKinds() const
{
    QStringList kinds;
    for (const QJsonValue &record : tunnelControl({{"cmd", "records"}}).value("records").toArray())
        kinds.append(record.toObject().value("kind").toString());
    return kinds;
}

}  // namespace mirrow::e2e
