#include "tunnel_provider_store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace mirrow::host::tunnelstore {
namespace {

QJsonObject toJson(const TunnelProviderConfiguration &configuration) {
    QJsonObject object{{"identifier", configuration.identifier},
                       {"localizedDescription", configuration.localizedDescription},
                       {"enabled", configuration.enabled}};
    if (configuration.protocol) {
        QJsonObject protocol{{"disconnectOnSleep", configuration.protocol->disconnectOnSleep}};
        if (configuration.protocol->serverAddress)
            protocol.insert("serverAddress", *configuration.protocol->serverAddress);
        object.insert("protocol", protocol);
    }
    return object;
}

std::optional<TunnelProviderConfiguration> fromJson(const QJsonValue &value) {
    const QJsonObject object = value.toObject();
    const QString identifier = object.value("identifier").toString();
    if (identifier.isEmpty()) return std::nullopt;
    TunnelProviderConfiguration configuration;
    configuration.identifier = identifier;
    configuration.localizedDescription = object.value("localizedDescription").toString();
    configuration.enabled = object.value("enabled").toBool();
    if (object.value("protocol").isObject()) {
        const QJsonObject protocol = object.value("protocol").toObject();
        TunnelProviderProtocol parsed;
        parsed.disconnectOnSleep = protocol.value("disconnectOnSleep").toBool();
        if (protocol.value("serverAddress").isString())
            parsed.serverAddress = protocol.value("serverAddress").toString();
        configuration.protocol = parsed;
    }
    return configuration;
}

TunnelError readWriteError(const QString &text) {
    return vpnError(kVpnConfigurationReadWriteFailed, text);
}

}  // namespace

QString filePath(const QString &dataFolder) {
    return QDir(dataFolder).filePath(QString::fromLatin1(kFileName));
}

std::variant<QList<TunnelProviderConfiguration>, TunnelError> read(const QString &dataFolder) {
    QFile file(filePath(dataFolder));
    if (!file.exists()) return QList<TunnelProviderConfiguration>{};
    if (!file.open(QIODevice::ReadOnly))
        return readWriteError(
            QStringLiteral("Cannot read the VPN configurations: %1").arg(file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value("configurations").isArray())
        return readWriteError(QStringLiteral("The stored VPN configurations are damaged"));
    QList<TunnelProviderConfiguration> list;
    for (const QJsonValue &item : document.object().value("configurations").toArray()) {
        if (auto configuration = fromJson(item)) list.append(*configuration);
    }
    return list;
}

std::optional<TunnelError> write(const QString &dataFolder, const QList<TunnelProviderConfiguration> &list) {
    if (!QDir().mkpath(dataFolder))
        return readWriteError(QStringLiteral("Cannot create the folder %1").arg(dataFolder));
    QJsonArray items;
    for (const auto &configuration : list) items.append(toJson(configuration));
    QSaveFile file(filePath(dataFolder));
    const QByteArray content =
        QJsonDocument(QJsonObject{{"configurations", items}}).toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return readWriteError(
            QStringLiteral("Cannot save the VPN configurations: %1").arg(file.errorString()));
    return std::nullopt;
}

}  // namespace mirrow::host::tunnelstore
