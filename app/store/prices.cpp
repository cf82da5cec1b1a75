/*
 * Formats money and reads plan prices. Amounts are reduced to whole units of the last digit
 * wanted, then groupedDecimal writes them with integer arithmetic and withSymbol adds the
 * currency. Plan prices go the other way, from a price map entry to minor units in planPriceIn, on
 * which planPrice and formatPlanPrice build.
 */
#include "prices.h"

#include <QHash>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/values/server_values.h"
#include "plan.h"

namespace mirrow::app {
namespace {

// The short symbols of the currencies the service prices in; any other code stands for itself.
const QHash<QString, QString> &currencySymbols()
{
    static const QHash<QString, QString> symbols{
        {"CNY", "¥"},  {"JPY", "¥"},  {"USD", "$"},  {"HKD", "$"},  {"SGD", "$"},  {"AUD", "$"},
        {"CAD", "$"},  {"NZD", "$"},  {"MXN", "$"},  {"TWD", "NT$"}, {"EUR", "€"},  {"GBP", "£"},
        {"KRW", "₩"},  {"RUB", "₽"},  {"INR", "₹"},  {"THB", "฿"},  {"VND", "₫"},  {"PHP", "₱"},
        {"MYR", "RM"}, {"IDR", "Rp"}, {"BRL", "R$"}, {"ILS", "₪"},  {"NGN", "₦"},  {"UAH", "₴"},
        {"TRY", "₺"},  {"KZT", "₸"},  {"PLN", "zł"}, {"CHF", "CHF"}, {"SEK", "kr"}, {"NOK", "kr"},
        {"DKK", "kr"}, {"ZAR", "R"},  {"AED", "AED"}, {"SAR", "SAR"},
    };
    return symbols;
}

QString symbolOf(const QString &currency)
{
    // An empty code and "rmb" in any case end as CNY, so both show "¥"; "xyz" is not in the table
    // and shows as "XYZ".
    QString code = currency.isEmpty() ? QStringLiteral("RMB") : currency.toUpper();
    if (code == QLatin1String("RMB"))
        code = QStringLiteral("CNY");
    return currencySymbols().value(code, code);
}

// `units` scaled by 10^`digits`, written with en_US grouping, showing between `minDigits` and `digits`
// fraction digits.
QString groupedDecimal(qint64 units, int digits, int minDigits)
{
    const bool negative = units < 0;
    // Negating in unsigned arithmetic keeps the smallest qint64 from overflowing.
    quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    quint64 scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    const quint64 whole = magnitude / scale;
    quint64 fraction = magnitude % scale;
    int shown = digits;
    // Drops trailing zeros down to minDigits: 1250 with two digits and no minimum has fraction 50,
    // which becomes 5 with one digit shown, giving "12.5".
    while (shown > minDigits && fraction % 10 == 0) {
        fraction /= 10;
        --shown;
    }
    QString integer = QString::number(whole);
    // Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
    // "1234,567", then "1,234,567".
    for (int at = integer.size() - 3; at > 0; at -= 3)
        integer.insert(at, QLatin1Char(','));
    QString text = integer;
    // Padding restores the leading zeros the number lost: a fraction of 5 in two digits reads
    // "05".
    if (shown > 0)
        text += QLatin1Char('.') + QString::number(fraction).rightJustified(shown, QLatin1Char('0'));
    return negative && (whole != 0 || fraction != 0) ? QLatin1Char('-') + text : text;
}

QString withSymbol(const QString &digits, const QString &currency)
{
    const QString symbol = symbolOf(currency);
    // The minus sign goes before the symbol, so "-5" becomes "-¥5".
    return digits.startsWith(QLatin1Char('-')) ? QLatin1Char('-') + symbol + digits.mid(1) : symbol + digits;
}

// Divides by 10^`by`, halves away from zero.
qint64 roundedDown(qint64 value, int by)
{
    qint64 divisor = 1;
    for (int i = 0; i < by; ++i)
        divisor *= 10;
    const qint64 quotient = value / divisor;
    const qint64 remainder = value % divisor;
    // The remainder carries the sign of the value, so its magnitude is compared and the step goes
    // away from zero: 125 by one digit gives 13, -125 gives -13.
    if (std::llabs(remainder) * 2 >= divisor)
        return quotient + (value < 0 ? -1 : 1);
    return quotient;
}

// The limit of 9 keeps the powers of ten in this file well within 64 bits.
int clampedDigits(std::optional<int> decimals) { return decimals ? std::clamp(*decimals, 0, 9) : 2; }

}  // namespace

QString formatPrice(double amount, const QString &currency, std::optional<int> decimals)
{
    if (!std::isfinite(amount))
        amount = 0;
    const int digits = clampedDigits(decimals);
    // Scale by 10^digits and round halves away from zero; the decimal text of the double keeps 1.125 a half.
    const double scaled = QString::number(amount * std::pow(10.0, digits), 'f', 6).toDouble();
    // For 1.005 with two digits the product falls just short of 100.5, but its six-digit text
    // reads 100.500000, so this gives 101.
    const qint64 units = std::llround(scaled);
    return withSymbol(groupedDecimal(units, digits, decimals ? digits : 0), currency);
}

QString formatMinorPrice(MinorUnits amount, const QString &currency, std::optional<int> decimals)
{
    const int digits = clampedDigits(decimals);
    qint64 units = amount;
    // An amount of 1250 becomes 125 for one digit and 13 for none; for three digits the loop makes
    // it 12500.
    if (digits < 2)
        units = roundedDown(amount, 2 - digits);
    else
        for (int i = 2; i < digits; ++i)
            units *= 10;
    return withSymbol(groupedDecimal(units, digits, decimals ? digits : 0), currency);
}

QString discountLabel(int percent)
{
    // planPercentOff can return a negative share; the clamp turns it into the full price, "10".
    const int remaining = 100 - std::clamp(percent, 0, 100);
    return remaining % 10 == 0 ? QString::number(remaining / 10)
                               : QStringLiteral("%1.%2").arg(remaining / 10).arg(remaining % 10);
}

std::optional<MinorUnits> planPriceIn(const QJsonValue &prices, const QString &currency)
{
    if (!prices.isObject())
        return std::nullopt;
    const QString asked = currency.isEmpty() ? QStringLiteral("rmb") : currency;
    const QString key = asked.toLower() == QLatin1String("cny") ? QStringLiteral("rmb") : asked;
    const std::optional<QString> text = scalarText(prices.toObject().value(key));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double amount = text->trimmed().toDouble(&ok);
    // Below this bound a double still holds whole numbers exactly, and the rounding below fits a
    // qint64.
    if (!ok || !std::isfinite(amount) || std::abs(amount) >= 9e15)
        return std::nullopt;
    return std::llround(amount);
}

MinorUnits planPrice(const Plan &plan, const QString &currency)
{
    return planPriceIn(plan.price ? QJsonValue(*plan.price) : QJsonValue(), currency).value_or(0);
}

QString formatPlanPrice(const Plan &plan, bool useStorePrice, std::optional<MinorUnits> amount)
{
    if (useStorePrice && plan.storeProduct && !plan.storeProduct->priceText.isEmpty())
        return plan.storeProduct->priceText;
    return formatMinorPrice(amount.value_or(planPrice(plan)), QStringLiteral("rmb"));
}

// The denominator must not be zero; the callers in the plan card code check that first. The sign
// is taken from the operands because the quotient may already be 0: -1 / 2 gives -1.
qint64 roundedQuotient(qint64 numerator, qint64 denominator)
{
    const qint64 quotient = numerator / denominator;
    const qint64 remainder = numerator % denominator;
    if (std::llabs(remainder) * 2 >= std::llabs(denominator))
        return quotient + ((numerator < 0) != (denominator < 0) ? -1 : 1);
    return quotient;
}

QString formatCouponAmount(double amount, const QString &currency)
{
    return formatMinorPrice(std::llround(amount), currency);
}

}  // namespace mirrow::app
