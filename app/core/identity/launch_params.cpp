/*
 * Takes key and value pairs from the clipboard text at start, whether it holds a bare query or a
 * whole link. captureLaunchParams() reads the clipboard, lets LaunchParams::parse() split the text
 * and merges the pairs into the map behind LaunchParams::values(). applyInstallSource() reads that
 * map, so it has to run after the capture has finished.
 */
#include "launch_params.h"

#include <QUrl>

#include "app_identity.h"
#include "core/boot_stage.h"
#include "core/logs/app_log.h"
#include "platform/clipboard.h"
#include "platform/platform_registry.h"

namespace mirrow::app {
namespace {

bool isHex(QChar c) { return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')); }

// Percent-decodes as a URI component; "+" stays "+". Fails on a "%" not followed by two hex digits or on
// bytes that are not UTF-8.
std::optional<QString> decodeComponent(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%'))
            continue;
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
            return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    QString decoded = QString::fromUtf8(bytes);
    // Bytes that are not UTF-8 decode to a replacement character, so encoding again gives
    // something else: "%FF" is the byte FF but comes back as EF BF BD.
    if (decoded.toUtf8() != bytes)
        return std::nullopt;
    return decoded;
}

QString withoutWhitespace(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            out.append(c);
    return out;
}

}  // namespace

QHash<QString, QString> &LaunchParams::values()
{
    static QHash<QString, QString> params;
    return params;
}

QHash<QString, QString> LaunchParams::parse(const QString &clipboardText, bool *decodeFailed)
{
    QString text = clipboardText;
    // Text that fails to decode is split as it stands. The flag is only ever set to true, so the
    // caller starts it at false.
    if (auto decoded = decodeComponent(text))
        text = *decoded;
    else if (decodeFailed)
        *decodeFailed = true;

    if (!text.isEmpty()) {
        // Keep a link's query: drop everything up to a "?" while one precedes the first "=".
        for (;;) {
            const qsizetype question = text.indexOf(QLatin1Char('?'));
            const qsizetype equals = text.indexOf(QLatin1Char('='));
            // "page?k=1&m=2" is cut once to "k=1&m=2"; "k=1?m" stays whole because its "?" comes
            // after the "=".
            if (question < 0 || (equals >= 0 && question > equals))
                break;
            text = text.mid(question + 1);
        }
    }

    QHash<QString, QString> pairs;
    for (const QString &rawPiece : text.split(QLatin1Char('&'))) {
        const QString piece = withoutWhitespace(rawPiece);
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        // Skips a piece with no "=" or with an empty key; an empty text splits into one such piece
        // and so gives no pairs.
        if (equals <= 0)
            continue;
        // Only the first "=" separates, so "a=b=c" gives "a" and "b=c"; of equal keys the last one
        // stays.
        pairs.insert(piece.left(equals), piece.mid(equals + 1));
    }
    return pairs;
}

QCoro::Task<> captureLaunchParams()
{
    // Carries the error text out of the catch block, because co_await is not allowed inside a
    // handler.
    std::optional<QString> failure;
    try {
        std::optional<QString> clip;
        if (auto clipboard = platform::registry().find<platform::Clipboard>())
            clip = co_await clipboard->text();
        const QString raw = clip.value_or(QString());

        // Only reports the bad encoding; parse() below then works on the undecoded text.
        if (!decodeComponent(raw)) {
            co_await logToFile(QStringLiteral("Launch parameters are not valid percent-encoding"));
            BootStage::set(BootPoint::LaunchParametersNotPercentEncoded);
        }
        co_await logStep(BootPoint::LaunchParametersRead);
        co_await logStep(BootPoint::LaunchParametersParsing);
        BootStage::set(BootPoint::LaunchParametersParsing);
        const auto pairs = LaunchParams::parse(raw);
        for (auto it = pairs.cbegin(); it != pairs.cend(); ++it)
            LaunchParams::values().insert(it.key(), it.value());
        BootStage::set(BootPoint::LaunchParametersStored);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure) {
        co_await logToFile(QStringLiteral("Launch parameters: %1").arg(*failure));
        BootStage::set(BootPoint::LaunchParametersFailed);
    }
}

void applyInstallSource()
{
    const auto &params = LaunchParams::values();
    auto it = params.find(QStringLiteral("source"));
    if (it != params.end())
        AppIdentity::setClipboardSource(*it);
}

}  // namespace mirrow::app
