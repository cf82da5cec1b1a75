// What a node test sends and how it reads the answer.
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>

#include "node_test.h"

namespace mirrow::app {
namespace {

// Letters, digits and - _ . ! ~ * ' ( ) stay as they are; everything else is percent-encoded as UTF-8.
QByteArray encodeComponent(const QString &value) { return QUrl::toPercentEncoding(value, "!~*'()"); }

// Missing and null values, objects and arrays give no text. Whole numbers lose their fraction, so
// 100.0 becomes "100"; others get six significant digits, so 2.5 stays "2.5" and 1234.567 becomes
// "1234.57".
std::optional<QString> textOf(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        return std::trunc(number) == number ? QString::number(static_cast<qint64>(number)) : QString::number(number);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

}  // namespace

bool isDnsNameOrIpLiteral(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    // Literals are tried before the label pattern because the colons of an IPv6 address would fail
    // it.
    QHostAddress literal;
    if (literal.setAddress(host))
        return true;
    // One character, or up to 1 + 61 + 1 = 63, with no hyphen at either end.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    QString name = host;
    // One closing dot, the mark of a fully qualified name, is allowed. "a.example." is checked as
    // "a" and "example", while "a..example" has an empty label and fails.
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    const QStringList labels = name.split(QLatin1Char('.'));
    return std::all_of(labels.begin(), labels.end(), [](const QString &part) { return label.match(part).hasMatch(); });
}

std::optional<QByteArray> nodeTestQuery(const QString &host, const QString &ip, const QString &isp,
                                        const QString &ispKeyword, const QString &country)
{
    if (!isDnsNameOrIpLiteral(host))
        return std::nullopt;
    QByteArray query = "t=" + host.toLatin1();
    // Pairs of parameter name and value, in the order they are sent. An ISP of "A&B" goes out as
    // "&isp=A%26B", so its ampersand does not begin a new parameter.
    const std::pair<const char *, const QString *> values[] = {
        {"&ip=", &ip}, {"&isp=", &isp}, {"&isp_keyword=", &ispKeyword}, {"&country=", &country}};
    for (const auto &[name, value] : values)
        if (!value->isEmpty())
            query += name + encodeComponent(*value);
    return query;
}

bool applyNodeAnswer(Node &node, const QByteArray &body)
{
    // Every check that can reject the body comes before the first write to the node, so a false
    // result leaves the node unchanged.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject answer = document.object();
    // toString() gives an empty text when "t" is missing or not a text, and that would equal an
    // empty host; the isString() test rules this out.
    if (!node.host || answer.value(QLatin1String("t")).toString() != *node.host ||
        !answer.value(QLatin1String("t")).isString())
        return false;

    node.tlsMode = textOf(answer, "tls_mode");
    // Without a usable tree the node keeps its earlier core versions and version. The plain fields
    // around this block are overwritten even when the answer lacks them.
    if (const QJsonValue tree = answer.value(QLatin1String("node_tree")); tree.isObject()) {
        QMap<QString, QString> versions;
        const QJsonObject entries = tree.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // Entries that are no object or have no "version" are skipped; a null version is kept
            // as an empty text.
            if (!it.value().isObject() || !it.value().toObject().contains(QLatin1String("version")))
                continue;
            versions.insert(it.key(), textOf(it.value().toObject(), "version").value_or(QString()));
        }
        if (!versions.isEmpty()) {
            node.coreVersions = versions;
            // With cores a = 1.2 and b = 1.3, the hostname "b" selects 1.3. Without a matching
            // hostname a single core decides, and several leave the version unset.
            const std::optional<QString> hostname = textOf(answer, "hostname");
            if (hostname && versions.contains(*hostname))
                node.version = versions.value(*hostname);
            else if (versions.size() == 1)
                node.version = versions.first();
            else
                node.version = std::nullopt;
        }
    }
    node.dnsProtocol = textOf(answer, "dns_protocol");
    node.linkupLimit = textOf(answer, "linkup_limit");
    node.linkdownLimit = textOf(answer, "linkdown_limit");
    // Takes the flag true as well as the text "true"; a missing or different value switches it
    // off.
    node.ipv6Enable = textOf(answer, "ip6") == QStringLiteral("true");
    bool ok = false;
    // The delay may come as a number or as text: 12.9 and "12.9" both give 12. A missing,
    // unparsable or non-finite one gives 0, so 0 can also mean that no delay was reported.
    const double delay = textOf(answer, "delay").value_or(QString()).toDouble(&ok);
    node.serverDelayMs = ok && std::isfinite(delay) ? static_cast<qint64>(std::trunc(delay)) : 0;
    return true;
}

}  // namespace mirrow::app
