/*
 * Keeps the registry of record kinds and callback types and uses it to turn a route extra into
 * plain data and back. Encoding walks maps and lists, drops callbacks and writes a registered
 * record as a map tagged with its kind; decoding walks the same shapes and hands tagged maps to
 * the kind's reader. Kinds must be registered before an extra passes through: a record of an
 * unregistered type is left as it is, and a map with an unregistered tag stays a plain map.
 */
#include "route_extra_codec.h"

#include <QHash>
#include <QList>
#include <QSequentialIterable>
#include <QSet>

#include "route_callbacks.h"

namespace mirrow::app {
namespace {

struct Registry {
    QList<RouteRecordKind> records;
    QSet<int> callbackTypes{QMetaType::fromType<TextCallback>().id(), QMetaType::fromType<LoginCallback>().id()};
};

// Built on first use, so a kind can be registered even from another file's static initialiser.
Registry &registry()
{
    static Registry instance;
    return instance;
}

const RouteRecordKind *kindOfValue(const QVariant &value)
{
    // An invalid metatype equals another invalid one, so a kind without a type must be skipped or
    // it would match a none value.
    for (const RouteRecordKind &kind : registry().records)
        if (kind.type.isValid() && value.metaType() == kind.type)
            return &kind;
    return nullptr;
}

bool isMap(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::QVariantMap || id == QMetaType::QVariantHash;
}

bool isList(const QVariant &value)
{
    const int id = value.metaType().id();
    if (id == QMetaType::QString || id == QMetaType::QByteArray || !value.isValid())
        return false;
    return id == QMetaType::QVariantList || id == QMetaType::QStringList ||
           QMetaType::canView(value.metaType(), QMetaType::fromType<QSequentialIterable>());
}

QVariantList elementsOf(const QVariant &value)
{
    QVariantList out;
    const auto iterable = value.value<QSequentialIterable>();
    for (const QVariant &element : iterable)
        out.append(element);
    return out;
}

}  // namespace

void registerRouteRecord(const RouteRecordKind &kind)
{
    // A tag names one kind at a time: the newer replaces the older. Either change can move the
    // list's entries, so a pointer from routeRecordKindByTag holds only until the next one.
    unregisterRouteRecord(kind.tag);
    registry().records.append(kind);
}

void unregisterRouteRecord(const QString &tag)
{
    registry().records.removeIf([&](const RouteRecordKind &kind) { return kind.tag == tag; });
}

const RouteRecordKind *routeRecordKindByTag(const QString &tag)
{
    for (const RouteRecordKind &kind : registry().records)
        if (kind.tag == tag)
            return &kind;
    return nullptr;
}

bool isRouteRecord(const QVariant &value, const QString &tag)
{
    const RouteRecordKind *kind = kindOfValue(value);
    return kind && kind->tag == tag;
}

void registerRouteCallbackType(QMetaType type) { registry().callbackTypes.insert(type.id()); }

bool isRouteCallback(const QVariant &value)
{
    return value.isValid() && registry().callbackTypes.contains(value.metaType().id());
}

RouteExtraDecodeError::RouteExtraDecodeError(int maxDepth)
    : std::runtime_error("route extra nested deeper than " + std::to_string(maxDepth) + " levels")
{
}

QVariant RouteExtraCodec::encodeAt(const QVariant &value, int depth) const
{
    if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr || isRouteCallback(value))
        return QVariant();
    // The outermost value is at depth 0, so a map or list at depth 64 is still walked and one at
    // 65 raises; a plain value that deep passes.
    if (depth > kMaxDepth && (isMap(value) || isList(value)))
        throw RouteExtraDecodeError(kMaxDepth);
    if (isMap(value)) {
        QVariantMap out;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!isRouteCallback(it.value()))
                out.insert(it.key(), encodeAt(it.value(), depth + 1));
        return out;
    }
    if (isList(value)) {
        QVariantList out;
        for (const QVariant &element : elementsOf(value))
            out.append(encodeAt(element, depth + 1));
        return out;
    }
    if (const RouteRecordKind *kind = kindOfValue(value)) {
        // The record's map is not walked again, so toMap has to give plain data itself. The tag
        // goes in last and replaces any entry under the same key.
        QVariantMap out = kind->toMap ? kind->toMap(value) : QVariantMap();
        out.insert(QString::fromLatin1(kRouteTypeKey), kind->tag);
        return out;
    }
    return value;
}

QVariant RouteExtraCodec::decodeAt(const QVariant &value, int depth) const
{
    if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr)
        return QVariant();
    if (depth > kMaxDepth && (isMap(value) || isList(value)))
        throw RouteExtraDecodeError(kMaxDepth);
    if (isList(value)) {
        QVariantList out;
        for (const QVariant &element : elementsOf(value))
            out.append(decodeAt(element, depth + 1));
        return out;
    }
    if (!isMap(value))
        return value;
    const QVariantMap map = value.toMap();
    const QVariant tag = map.value(QString::fromLatin1(kRouteTypeKey));
    if (tag.metaType().id() == QMetaType::QString) {
        const QString name = tag.toString();
        // Only these three tags are turned back into records; a kind registered under another tag
        // comes back as a plain map that still holds its tag. fromMap receives the entries
        // undecoded.
        const bool known = name == QLatin1String(kStoreCreditTag) || name == QLatin1String(kAccessTag) ||
                           name == QLatin1String(kPhoneNumberTag);
        if (known)
            if (const RouteRecordKind *kind = routeRecordKindByTag(name); kind && kind->fromMap)
                return kind->fromMap(map);
    }
    QVariantMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key(), decodeAt(it.value(), depth + 1));
    return out;
}

const RouteExtraCodec &routeExtraCodec()
{
    static const RouteExtraCodec codec;
    return codec;
}

QVariant encodeRouteExtra(const QVariant &value) { return routeExtraCodec().encode(value); }
QVariant decodeRouteExtra(const QVariant &value) { return routeExtraCodec().decode(value); }

}  // namespace mirrow::app
