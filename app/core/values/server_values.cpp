#include "server_values.h"

#include <QRegularExpression>
#include <cmath>

#include "text_forms.h"

namespace mirrow::app {
namespace {

// Date, optional time with fraction, optional zone; the separators of the compact form may be left out.
const QRegularExpression &serverTimePattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
        R"((?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    return pattern;
}

// Below 2^53 every whole double is exact, and its 17-digit form has no exponent.
constexpr double kWholeExactly = 9007199254740992.0;

int capturedInt(const QRegularExpressionMatch &match, int group)
{
    return match.capturedLength(group) == 0 ? 0 : match.captured(group).toInt();
}

}  // namespace

bool parseFlag(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    const QString text = textForm(value).toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("on");
}

std::optional<QDateTime> parseServerTime(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const auto match = serverTimePattern().match(*text);
    if (!match.hasMatch())
        return std::nullopt;

    const QDate date(match.captured(1).toInt(), capturedInt(match, 2), capturedInt(match, 3));
    // Fractions finer than a millisecond are dropped.
    const int millisecond = match.capturedLength(7) == 0 ? 0 : match.captured(7).left(3).leftJustified(3, '0').toInt();
    const QTime time(capturedInt(match, 4), capturedInt(match, 5), capturedInt(match, 6), millisecond);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    QDateTime utc = wallClockAsUtc(QDateTime(date, time));
    if (match.capturedLength(8) != 0 && match.capturedLength(9) != 0) {
        const int offsetMinutes = capturedInt(match, 10) * 60 + capturedInt(match, 11);
        const int sign = match.captured(9) == QLatin1String("-") ? -1 : 1;
        utc = utc.addSecs(-sign * offsetMinutes * 60);
    }
    return utc.toLocalTime();
}

QDateTime wallClockAsUtc(const QDateTime &time) { return QDateTime(time.date(), time.time(), Qt::UTC); }

std::optional<QString> scalarText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers (ids, counts) are most of the service's numbers; their 17-digit form is their integer
        // text, which is far cheaper to write than the general shortest form.
        if (std::abs(number) < kWholeExactly && number == std::trunc(number))
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

double realNumber(const QJsonValue &value, double fallback)
{
    const std::optional<QString> text = scalarText(value);
    if (!text)
        return fallback;
    bool ok = false;
    const double number = text->trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

qint64 truncatedNumber(const QJsonValue &value)
{
    const double number = realNumber(value, 0);
    // Beyond this a double no longer converts to a 64-bit integer.
    if (std::abs(number) >= 9.2e18)
        return 0;
    return static_cast<qint64>(std::trunc(number));
}

}  // namespace mirrow::app
