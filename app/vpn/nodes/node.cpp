/*
 * Converts nodes between the service's JSON and the Node struct, and compares them. Reading is
 * lenient: textOf turns values of different JSON types into text, and the fields are then taken
 * from that text. Writing leaves out unset optional fields, so an absent field stays absent when
 * it is read back. Test state takes no part in either direction.
 */
#include "node.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

namespace mirrow::app {
namespace {

// A JSON value's text form: texts as they are, numbers in decimal, flags as "true"/"false".
std::optional<QString> textOf(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // 443.0 becomes "443". The bound keeps the cast within qint64; from 1e15 on the number is
        // written in the general form, such as "1e+15".
        if (std::trunc(number) == number && std::abs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number);
    }
    // Arrays and objects are what remains here; they are kept as compact JSON text.
    default:
        const QJsonDocument document =
            value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
        return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    }
}

int truncatedInt(const std::optional<QString> &text)
{
    if (!text)
        return 0;
    bool ok = false;
    // " 12.7 " gives 12 and "-3.9" gives -3. Text that is no number, and values beyond two
    // thousand million either way, give 0, which keeps the cast inside the range of int.
    const double number = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number) || std::abs(number) > 2e9)
        return 0;
    return static_cast<int>(std::trunc(number));
}

// An unset value writes no key at all, while an empty text is written as such.
void put(QJsonObject &json, const char *key, const std::optional<QString> &value)
{
    if (value)
        json.insert(QLatin1String(key), *value);
}

}  // namespace

QString Node::countryCode() const
{
    const QString key = region.value_or(QString());
    // "us_east_1" gives "us"; a key without an underscore is returned whole, and an unset region
    // gives an empty text.
    return key.section(QLatin1Char('_'), 0, 0);
}

Node nodeFromJson(const QJsonObject &json)
{
    Node node;
    // "mode" takes precedence over "type". nodeToJson writes "type", so its output is read through
    // the second lookup.
    node.type = textOf(json, QStringLiteral("mode"));
    if (!node.type)
        node.type = textOf(json, QStringLiteral("type"));
    node.id = textOf(json, QStringLiteral("id"));
    node.name = textOf(json, QStringLiteral("name"));
    node.host = textOf(json, QStringLiteral("host"));
    node.ip = textOf(json, QStringLiteral("ip"));
    node.statusIp = textOf(json, QStringLiteral("status_ip"));
    // Falling back to ip makes the two equal, which testNode takes to mean that there is no
    // separate address to retry from.
    if (!node.statusIp || node.statusIp->isEmpty())
        node.statusIp = node.ip;
    node.port = textOf(json, QStringLiteral("port"));
    node.region = textOf(json, QStringLiteral("region"));
    node.provider = textOf(json, QStringLiteral("provider"));
    node.maxOnline = truncatedInt(textOf(json, QStringLiteral("max_online")));
    node.tlsMode = textOf(json, QStringLiteral("tls_mode"));
    node.version = textOf(json, QStringLiteral("version"));
    // Without an object the map stays unset, which differs from an empty map; nodeToJson keeps the
    // two apart.
    if (const QJsonValue versions = json.value(QLatin1String("core_versions")); versions.isObject()) {
        QMap<QString, QString> map;
        const QJsonObject object = versions.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), textOf(object, it.key()).value_or(QString()));
        node.coreVersions = map;
    }
    node.dnsProtocol = textOf(json, QStringLiteral("dns_protocol"));
    node.linkupLimit = textOf(json, QStringLiteral("linkup_limit"));
    node.linkdownLimit = textOf(json, QStringLiteral("linkdown_limit"));
    node.ipv6Enable = textOf(json, QStringLiteral("ipv6_enable")) == QStringLiteral("true");
    node.status = textOf(json, QStringLiteral("status"));
    // An offline status disables the node whatever the flag says, so status has to be read first.
    node.disable = textOf(json, QStringLiteral("disable")) == QStringLiteral("true") ||
                   node.status == QStringLiteral("offline");
    // "A, ,B" gives the two names A and B. An empty text gives an empty list rather than an unset
    // one.
    if (const std::optional<QString> isp = textOf(json, QStringLiteral("isp"))) {
        QStringList names;
        for (const QString &part : isp->split(QLatin1Char(',')))
            if (const QString name = part.trimmed(); !name.isEmpty())
                names.append(name);
        node.isp = names;
    }
    return node;
}

QJsonObject nodeToJson(const Node &node)
{
    QJsonObject json;
    put(json, "type", node.type);
    put(json, "id", node.id);
    put(json, "name", node.name);
    put(json, "host", node.host);
    put(json, "ip", node.ip);
    put(json, "status_ip", node.statusIp);
    put(json, "port", node.port);
    put(json, "region", node.region);
    put(json, "provider", node.provider);
    // The number and the flags are written as JSON numbers and booleans; textOf brings them back
    // to text on reading.
    json.insert(QStringLiteral("max_online"), node.maxOnline);
    put(json, "tls_mode", node.tlsMode);
    put(json, "version", node.version);
    if (node.coreVersions) {
        QJsonObject versions;
        for (auto it = node.coreVersions->begin(); it != node.coreVersions->end(); ++it)
            versions.insert(it.key(), it.value());
        json.insert(QStringLiteral("core_versions"), versions);
    }
    put(json, "dns_protocol", node.dnsProtocol);
    put(json, "linkup_limit", node.linkupLimit);
    put(json, "linkdown_limit", node.linkdownLimit);
    json.insert(QStringLiteral("ipv6_enable"), node.ipv6Enable);
    json.insert(QStringLiteral("disable"), node.disable);
    put(json, "status", node.status);
    // Joined with commas, the separator nodeFromJson splits at, so a name must not contain one.
    if (node.isp)
        json.insert(QStringLiteral("isp"), node.isp->join(QLatin1Char(',')));
    return json;
}

bool sameNode(const Node &a, const Node &b)
{
    // Two unset fields count as equal. Name, status address and test state are not compared, so a
    // node stays the same when those change.
    return a.id == b.id && a.host == b.host && a.ip == b.ip && a.port == b.port;
}

}  // namespace mirrow::app
