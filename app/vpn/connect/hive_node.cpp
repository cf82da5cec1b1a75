/*
 * Turns a node's optional values into the text arguments for the host and picks its TLS mode.
 * Speed limits and the TLS mode are looked up in the node, then in the remote configuration, then
 * in the constants here; the DNS protocol skips the configuration. Limits are also normalised as
 * numbers before they are passed on.
 */
#include "hive_node.h"

#include <cmath>

#include "core/config/remote_config.h"
#include "core/values/text_forms.h"

namespace mirrow::app {
namespace {

// The host's limits when neither the node nor the configuration sets one: 6400 up, no limit down.
const QString kDefaultUploadLimit = QStringLiteral("6400");
const QString kDefaultDownloadLimit = QStringLiteral("0");
const QString kDefaultTlsMode = QStringLiteral("31");
const QString kDefaultDnsProtocol = QStringLiteral("tls");

// The source is chosen before its text is parsed, so an unreadable node value does not fall back
// to the configuration: an upload limit of "abc" gives "6400" even when the configuration says
// "500".
QString limitText(const std::optional<QString> &own, const QString &configKey, const QString &fallback)
{
    const std::optional<QString> source = own ? own : RemoteConfig::instance().value(configKey);
    if (!source)
        return fallback;
    return speedLimitText(*source).value_or(fallback);
}

}  // namespace

std::optional<QString> speedLimitText(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // Whole numbers are tried first because a double would round large ones: "9007199254740993"
    // keeps its last digit this way. Leading zeros go, so " 0100 " becomes "100".
    const qlonglong whole = trimmed.toLongLong(&ok);
    if (ok)
        return QString::number(whole);
    const double number = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return textForm(number);
}

QVariantMap hiveArgumentsFor(const HiveNode &node, bool globalRouting)
{
    QVariantMap arguments;
    // Absent values are sent as empty texts, so the map has the same keys for every node.
    arguments.insert(QStringLiteral("ip"), node.ip.value_or(QString()));
    arguments.insert(QStringLiteral("port"), node.port.value_or(QString()));
    arguments.insert(QStringLiteral("hive"), node.host.value_or(QString()));
    arguments.insert(QStringLiteral("dnsProtocol"), node.dnsProtocol.value_or(kDefaultDnsProtocol));
    arguments.insert(QStringLiteral("ipv6Enable"),
                     node.ipv6Enable && globalRouting ? QStringLiteral("on") : QStringLiteral("off"));
    arguments.insert(QStringLiteral("uploadSpeedLimit"),
                     limitText(node.uploadLimit, QStringLiteral("core_upload_limit"), kDefaultUploadLimit));
    arguments.insert(QStringLiteral("downloadSpeedLimit"),
                     limitText(node.downloadLimit, QStringLiteral("core_download_limit"), kDefaultDownloadLimit));
    return arguments;
}

// Only an absent mode moves on to the next source; a node whose mode is an empty text keeps it.
// Without a node the configuration is asked directly.
QString tlsModeFor(const std::optional<HiveNode> &node)
{
    if (node && node->tlsMode)
        return *node->tlsMode;
    return RemoteConfig::instance().value(QStringLiteral("tls_mode")).value_or(kDefaultTlsMode);
}

}  // namespace mirrow::app
