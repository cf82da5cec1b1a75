#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <stdexcept>

namespace mirrow::app {

// The record types a page can receive in its extra, by the tag their plain form carries under "__type".
inline constexpr const char *kStoreCreditTag = "StoreCredit";
inline constexpr const char *kAccessTag = "Access";
inline constexpr const char *kPhoneNumberTag = "PhoneNumber";
inline constexpr const char *kRouteTypeKey = "__type";

// How one record type turns into plain data and back. Each record's own code registers its kind, so the
// router carries records it knows nothing about.
struct RouteRecordKind {
    QString tag;
    QMetaType type;
    // The record's map form, without the tag.
    std::function<QVariantMap(const QVariant &record)> toMap;
    // A record from a map form; missing entries take the reader's defaults. Never raises.
    std::function<QVariant(const QVariantMap &map)> fromMap;
    // A record built from the plain parameters of a route (for example a phone number from its three
    // texts); empty when the type has no such rule. Gives none when the parameters hold no record.
    std::function<QVariant(const QVariantMap &parameters)> fromRouteParameters;
};

void registerRouteRecord(const RouteRecordKind &kind);
void unregisterRouteRecord(const QString &tag);
const RouteRecordKind *routeRecordKindByTag(const QString &tag);
// True when `value` holds a record of the kind registered under `tag`.
bool isRouteRecord(const QVariant &value, const QString &tag);

// Marks a metatype as a callback, which the codec drops. The callbacks of route_callbacks.h are known.
void registerRouteCallbackType(QMetaType type);
bool isRouteCallback(const QVariant &value);

// An extra nested deeper than the codec walks: restored state is outside input, and walking it without a
// bound would overflow the stack.
class RouteExtraDecodeError : public std::runtime_error {
public:
    explicit RouteExtraDecodeError(int maxDepth);
};

// Turns an extra into plain data (maps, lists, texts, numbers, booleans, none) and back. Both directions
// raise RouteExtraDecodeError for maps and lists nested more than kMaxDepth levels deep.
class RouteExtraCodec {
public:
    // Far deeper than any page's extra; shallow enough for the stack of any thread.
    static constexpr int kMaxDepth = 64;

    QVariant encode(const QVariant &value) const { return encodeAt(value, 0); }
    QVariant decode(const QVariant &value) const { return decodeAt(value, 0); }

private:
    QVariant encodeAt(const QVariant &value, int depth) const;
    QVariant decodeAt(const QVariant &value, int depth) const;
};

// The one codec the router holds for the whole run.
const RouteExtraCodec &routeExtraCodec();

QVariant encodeRouteExtra(const QVariant &value);
QVariant decodeRouteExtra(const QVariant &value);

}  // namespace mirrow::app
