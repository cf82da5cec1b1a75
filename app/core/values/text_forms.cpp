/*
 * Writes variants and JSON values as readable text and compares the app's records. textForm
 * chooses a writer by the value's type, and the list and map writers call it again for each
 * element, so nested values are handled by recursion. A table holds, per record kind, the prefix
 * of its text and its identifying field; the record text and the equality check both read it.
 */
#include "text_forms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>
#include <cmath>

namespace mirrow::app {
namespace {

struct RecordForm {
    RecordKind kind;
    const char *prefix;    // before the text form of the JSON map
    const char *identity;  // the identifying field, or empty
};

constexpr RecordForm kRecordForms[] = {
    {RecordKind::Access, "Order ", ""},
    {RecordKind::Node, "Node ", ""},
    {RecordKind::Plan, "Plan ", "id"},
    {RecordKind::User, "User { data: ", ""},
    {RecordKind::StoreCredit, "", "number"},
    {RecordKind::Coupon, "", "code"},
    {RecordKind::WithdrawalOption, "", "id"},
};

const RecordForm &formOf(RecordKind kind)
{
    for (const auto &form : kRecordForms)
        if (form.kind == kind)
            return form;
    // Reached only by a kind without a row: it would be written as "Order " and compared as a
    // whole map, so a new kind needs its row.
    return kRecordForms[0];
}

QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 3.0 prints as "3" and gets ".0" to stay apart from an integer; "1e+20" already reads as a
    // real and is left alone.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString listText(const QVariantList &items)
{
    QStringList parts;
    for (const QVariant &item : items)
        parts.append(textForm(item));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Qt's maps are values, so a map can never contain itself: the written-twice case cannot arise.
template <typename Map>
QString mapText(const Map &map)
{
    QStringList parts;
    for (auto it = map.begin(); it != map.end(); ++it)
        parts.append(it.key() + QStringLiteral(": ") + textForm(it.value()));
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

}  // namespace

QString textForm(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return realText(value.toDouble());
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return listText(value.toList());
    case QMetaType::QVariantMap:
        return mapText(value.toMap());
    case QMetaType::QVariantHash:
        // A hash keeps no key order, so its entries may come in any order, unlike a map's sorted
        // keys.
        return mapText(value.toHash());
    case QMetaType::QJsonValue:
        // Unwrapped and sent through again: a JSON null becomes a null variant, which the check at
        // the top writes as "null".
        return textForm(value.toJsonValue().toVariant());
    case QMetaType::QJsonObject:
        return mapText(value.toJsonObject().toVariantMap());
    case QMetaType::QJsonArray:
        return listText(value.toJsonArray().toVariantList());
    default:
        return value.toString();
    }
}

QString recordTextForm(RecordKind kind, const QVariantMap &json)
{
    const RecordForm &form = formOf(kind);
    QString text = QString::fromLatin1(form.prefix) + textForm(json);
    // Closes the brace that the User prefix opens.
    if (kind == RecordKind::User)
        text += QLatin1Char('}');
    return text;
}

QString recordIdentityField(RecordKind kind) { return QString::fromLatin1(formOf(kind).identity); }

bool sameRecord(RecordKind kindA, const QVariantMap &a, RecordKind kindB, const QVariantMap &b)
{
    if (kindA != kindB)
        return false;
    const QString field = recordIdentityField(kindA);
    if (field.isEmpty())
        return a == b;
    // A missing field reads as an invalid variant, so two maps that both lack it compare equal.
    return a.value(field) == b.value(field);
}

}  // namespace mirrow::app
