/*
 * Looks up a poster's settings and captions along a chain of keys that runs from the most specific
 * to the general one. posterKeys builds that chain for both uses; configuration values are
 * searched here, while captions hand their list to translateFirst. Colours are parsed from the
 * text that the search finds.
 */
#include "poster_config.h"

#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"

namespace mirrow::app {

// For "store_credit" and "text_color": gift_poster_text_color, store_credit_poster_text_color,
// poster_text_color.
QStringList posterKeys(const QString &kind, const QString &suffix)
{
    QStringList keys;
    if (kind == QLatin1String("store_credit"))
        keys << QStringLiteral("gift_poster_") + suffix;
    keys << kind + QStringLiteral("_poster_") + suffix << QStringLiteral("poster_") + suffix;
    return keys;
}

std::optional<QString> posterConfigValue(const QString &kind, const QString &suffix)
{
    const RemoteConfig &config = RemoteConfig::instance();
    for (const QString &key : posterKeys(kind, suffix))
        if (config.contains(key))
            return config.value(key).value_or(QString());
    return std::nullopt;
}

std::optional<QColor> posterColorFromText(const QString &text)
{
    QString digits = text.trimmed();
    bool negative = false;
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.startsWith(QLatin1Char('-'));
        digits.remove(0, 1);
    }
    int base = 10;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits.remove(0, 2);
    }
    // The number parser would take a sign or blanks of its own after the prefix; only digits are a colour.
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits)
        if (!(base == 16 ? QStringLiteral("0123456789abcdefABCDEF").contains(c) : (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return std::nullopt;
    bool ok = false;
    const quint64 magnitude = digits.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    // Negation wraps as in two's complement, so the signed form of an ARGB number works:
    // "-16777216" becomes 0xFF000000, opaque black.
    const quint64 value = negative ? quint64(0) - magnitude : magnitude;
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

QColor posterConfigColor(const QString &kind, const QString &suffix, const QColor &fallback)
{
    const std::optional<QString> value = posterConfigValue(kind, suffix);
    if (!value)
        return fallback;
    // A held value that does not parse gives the fallback directly; the more general keys are not
    // tried.
    return posterColorFromText(*value).value_or(fallback);
}

QStringList posterCodeCaptionKeys(const QString &kind)
{
    // The order matters at the end too: the last key is what shows when the language holds none of
    // them.
    QStringList keys = posterKeys(kind, QStringLiteral("code_label"));
    if (kind == QLatin1String("store_credit"))
        keys << QStringLiteral("gift_code_label");
    keys << kind + QStringLiteral("_code_label");
    return keys;
}

QStringList posterQrCaptionKeys(const QString &kind, bool useAltQrLabel)
{
    QStringList keys;
    // Placed in front, not instead, so a language without the alternative caption still shows the
    // ordinary one.
    if (useAltQrLabel)
        keys << posterKeys(kind, QStringLiteral("qr_alt_label"));
    keys << posterKeys(kind, QStringLiteral("qr_label"));
    return keys;
}

QString posterCodeCaption(const QString &kind) { return translateFirst(posterCodeCaptionKeys(kind)); }

QString posterQrCaption(const QString &kind, bool useAltQrLabel)
{
    return translateFirst(posterQrCaptionKeys(kind, useAltQrLabel));
}

}  // namespace mirrow::app
