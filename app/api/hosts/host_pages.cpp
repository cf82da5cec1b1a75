/*
 * Turns public pages into lists of API hosts. A page is fetched through the API client and its
 * reply flattened to one text, in which every run between the opening and closing marker is taken
 * as an encrypted block. Each run is stripped of markup, has its escapes resolved and is cut down
 * to base64 characters before it is decrypted and split at "|". The steps keep no state of their
 * own apart from constant tables and patterns.
 */
#include "host_pages.h"

#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>

#include "api/api_client.h"
#include "built_in_hosts.h"
#include "core/logs/app_log.h"
#include "core/secure/stored_text_cipher.h"
#include "core/service_locator.h"
#include "host_registry.h"

namespace mirrow::app {
namespace {

const QHash<QString, QString> &namedEntities()
{
    static const QHash<QString, QString> entities{
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0xA0))},
        {QStringLiteral("plus"), QStringLiteral("+")},  {QStringLiteral("sol"), QStringLiteral("/")},
        {QStringLiteral("equals"), QStringLiteral("=")},
    };
    return entities;
}

// Takes the part between "&" and ";": "#x2B" is read as hexadecimal 2B and gives "+", and "#43"
// gives the same in decimal. The result is a null text for code 0, a code above 0x10FFFF, a number
// that does not parse or a name not in the table; the caller tells this apart by `isNull`. Names
// are matched case-sensitively.
QString resolveReference(const QString &name)
{
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
        const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF)
            return {};
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
    }
    return namedEntities().value(name);
}

// Every "\u" followed by four hexadecimal digits becomes the character with that code.
QString resolveUnicodeEscapes(const QString &text)
{
    static const QRegularExpression escape(QStringLiteral(R"(\\u([0-9A-Fa-f]{4}))"));
    QString result;
    qsizetype last = 0;
    auto it = escape.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        result += text.mid(last, match.capturedStart() - last);
        // Each escape gives one UTF-16 unit, so a character written as a surrogate pair comes out
        // right from two neighbouring escapes.
        result += QChar(static_cast<char16_t>(match.captured(1).toUShort(nullptr, 16)));
        last = match.capturedEnd();
    }
    result += text.mid(last);
    return result;
}

// Spaces, line breaks and other characters that page layout puts into a block are dropped here, so
// only the standard base64 alphabet and its padding reach the decryption.
QString base64Only(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/' ||
            u == '=')
            kept.append(c);
    }
    return kept;
}

// An object or array is written back as compact JSON, so the markers are searched for in one text
// whatever form the reply took.
QString replyText(const QJsonValue &data)
{
    if (data.isString())
        return data.toString();
    if (data.isObject())
        return QString::fromUtf8(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact));
    if (data.isArray())
        return QString::fromUtf8(QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact));
    return data.toVariant().toString();
}

}  // namespace

QString htmlFragmentText(const QString &html)
{
    // The comment alternative stands before the tag one: otherwise a comment holding ">" would end
    // there and leave its rest in the text. The dot must match line breaks for comments that span
    // lines.
    static const QRegularExpression markup(QStringLiteral(R"(<!--.*?-->|<[^>]*>|&(#[0-9]+|#[xX][0-9A-Fa-f]+|[A-Za-z]+);)"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QString text;
    qsizetype last = 0;
    auto it = markup.globalMatch(html);
    while (it.hasNext()) {
        const auto match = it.next();
        text += html.mid(last, match.capturedStart() - last);
        if (!match.captured(1).isEmpty()) {
            const QString resolved = resolveReference(match.captured(1));
            // An unknown reference stays as written. Replaced text is not scanned again, so
            // "&amp;lt;" gives "&lt;" and not "<".
            text += resolved.isNull() ? match.captured(0) : resolved;
        }
        last = match.capturedEnd();
    }
    text += html.mid(last);
    return text;
}

QStringList hostsFromPageText(const QString &text)
{
    const QString opening = hostBlockOpening();
    const QString closing = hostBlockClosing();
    // With an empty marker the pattern would no longer delimit a block, so nothing is searched.
    if (opening.isEmpty() || closing.isEmpty())
        return {};
    const QRegularExpression block(QRegularExpression::escape(opening) + QStringLiteral("(.*?)") +
                                       QRegularExpression::escape(closing),
                                   QRegularExpression::DotMatchesEverythingOption);
    QStringList hosts;
    auto it = block.globalMatch(text);
    while (it.hasNext()) {
        const QString run = it.next().captured(1);
        const QString cipherText = base64Only(resolveUnicodeEscapes(htmlFragmentText(run)));
        const QString plain = decryptStoredText(cipherText);
        // A plain text "a|b||a" adds a and b: empty parts are skipped and repeats, also from
        // earlier blocks, are ignored.
        for (const QString &host : plain.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            if (!hosts.contains(host))
                hosts.append(host);
    }
    return hosts;
}

QCoro::Task<QStringList> fetchHostsFromPage(QString page, std::optional<std::chrono::milliseconds> timeout)
{
    QStringList hosts;
    try {
        auto client = ServiceLocator::instance().get<ApiClient>();
        GetOptions options;
        options.absoluteUrl = true;
        options.addCommon = false;
        options.sign = false;
        options.timeout = HostRegistry::instance().probeTimeout(timeout);
        const ReplyEnvelope envelope = co_await client->sendGetRequest(page, std::move(options));
        // An error reply or one without "data" leaves the list empty without raising.
        if (!envelope.isError() && envelope.map().contains(QLatin1String("data")))
            hosts = hostsFromPageText(replyText(envelope.data()));
    } catch (const std::exception &error) {
        debugLog(QStringLiteral("Host page failed: ") + page + QStringLiteral(" ") + QString::fromUtf8(error.what()));
        hosts.clear();
    }
    co_return hosts;
}

}  // namespace mirrow::app
