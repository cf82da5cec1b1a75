/*
 * Answers Secret Service calls on a D-Bus connection from an in-memory map of items, so that
 * client code can be tested without a real keyring. One virtual object receives the messages for
 * the root path and everything below it, and handleMessage() picks the answer by path and member,
 * leaving property calls to properties(). The lock flag, the items and the objects of the last
 * unlock request are shared between calls: an unlock of a locked keyring only hands out a prompt
 * path, and running that prompt decides whether the lock opens. serveOn() must come first, since
 * replies and signals go out on the connection it stores.
 */
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>

namespace mirrow::test {

// A secret as the Secret Service hands it over: its session, parameters, value and content type.
struct FakeSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The field order is the wire format, the D-Bus structure (oayays), and must stay the same as in
// operator>> below.
inline QDBusArgument &operator<<(QDBusArgument &out, const FakeSecret &secret)
{
    out.beginStructure();
    out << secret.session << secret.parameters << secret.value << secret.contentType;
    out.endStructure();
    return out;
}

inline const QDBusArgument &operator>>(const QDBusArgument &in, FakeSecret &secret)
{
    in.beginStructure();
    in >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    in.endStructure();
    return in;
}

}  // namespace mirrow::test

// The macro has to be used at global scope, which is why the namespace is closed before it and
// opened again after it.
Q_DECLARE_METATYPE(mirrow::test::FakeSecret)

namespace mirrow::test {

// Plays the desktop's keyring (the Secret Service, as GNOME Keyring serves it) on a bus: one collection,
// "login", which holds the items and is locked or not. Sessions are plain (no transport encryption). An
// unlock asks through a prompt, which is dismissed unless `promptUnlocks`, as happens when the user cancels
// or when no prompter can be shown. Enough of the protocol for libsecret's look-ups, stores and removals.
class FakeSecretService final : public QDBusVirtualObject {
public:
    using Attributes = QMap<QString, QString>;
    struct Item {
        Attributes attributes;
        QString label;
        QByteArray secret;
    };

    static constexpr const char *kService = "org.freedesktop.secrets";
    static constexpr const char *kRoot = "/org/freedesktop/secrets";
    static constexpr const char *kCollection = "/org/freedesktop/secrets/collection/login";

    bool locked = false;
    bool promptUnlocks = false;
    // Every unlock prompt that was shown, and the items by path.
    int prompts = 0;
    // Keyed by the full D-Bus object path, the same string clients receive and send back to name
    // an item.
    QMap<QString, Item> items;

    // QtDBus can marshal these types inside a QVariant only once they are registered, so this
    // happens before any message can be served.
    FakeSecretService()
    {
        qDBusRegisterMetaType<FakeSecret>();
        qDBusRegisterMetaType<Attributes>();
        qDBusRegisterMetaType<QMap<QDBusObjectPath, FakeSecret>>();
    }

    // Serves the keyring on `bus` under its well-known name.
    bool serveOn(QDBusConnection &bus)
    {
        // Kept because reply(), replyError() and the prompt's signal send on it.
        m_bus = bus;
        // SubPath routes the collection, item, session and prompt paths to this one object. The
        // object is registered before the name, so a client that sees the name already finds
        // something behind it; if the first step fails, the name is not requested.
        return bus.registerVirtualObject(QString::fromLatin1(kRoot), this, QDBusConnection::SubPath) &&
               bus.registerService(QString::fromLatin1(kService));
    }

    // Adds an item for QtKeychain's attributes: `key` as "user", `service` as "server".
    QString add(const QString &service, const QString &key, const QByteArray &secret)
    {
        // The first item added gets ".../collection/login/1". The counter only grows, so a removed
        // item's path is not handed out again.
        const QString path = QStringLiteral("%1/%2").arg(QLatin1String(kCollection)).arg(++m_lastItem);
        items.insert(path, {{{"user", key}, {"server", service}, {"type", "plaintext"}}, service, secret});
        return path;
    }
    // The item stored for `service` and `key`, or null.
    const Item *find(const QString &service, const QString &key) const
    {
        // Looks past the lock, so a test can inspect a locked keyring. The result points into
        // `items` and is good only until that item is removed or the map changes.
        for (const Item &item : items)
            if (item.attributes.value("user") == key && item.attributes.value("server") == service)
                return &item;
        return nullptr;
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        // False tells QtDBus that the message was not handled here.
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const QString path = message.path();
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // Sorted out before the path checks, because root, collection and items all answer
        // property calls.
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties"))
            return properties(message, path, member, args);
        if (path == QLatin1String(kRoot)) {
            if (member == QLatin1String("OpenSession")) {
                // Only plain sessions: libsecret then falls back from its encrypted one.
                if (args.value(0).toString() != QLatin1String("plain"))
                    return replyError(message, "org.freedesktop.DBus.Error.NotSupported", "only plain sessions");
                // The first session is ".../secrets/session/s1". Sessions are numbered but not
                // tracked, so later calls are not checked against them.
                const QString session = QStringLiteral("%1/session/s%2").arg(QLatin1String(kRoot)).arg(++m_lastSession);
                return reply(message, {QVariant::fromValue(QDBusVariant(QString())),
                                       QVariant::fromValue(QDBusObjectPath(session))});
            }
            if (member == QLatin1String("SearchItems")) {
                // An item matches when it has every wanted pair, and its further attributes don't
                // matter: a search for "user" and "server" finds an item that also has "type". An
                // empty search matches all items.
                const Attributes wanted = qdbus_cast<Attributes>(args.value(0));
                QList<QDBusObjectPath> open, closed;
                for (auto it = items.cbegin(); it != items.cend(); ++it) {
                    bool matches = true;
                    for (auto w = wanted.cbegin(); w != wanted.cend(); ++w)
                        matches = matches && it->attributes.value(w.key()) == w.value();
                    // The lock covers the whole collection, so one reply has its matches all in
                    // the first list (unlocked) or all in the second (locked).
                    if (matches)
                        (locked ? closed : open).append(QDBusObjectPath(it.key()));
                }
                return reply(message, {QVariant::fromValue(open), QVariant::fromValue(closed)});
            }
            if (member == QLatin1String("Unlock")) {
                const auto objects = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
                // With nothing to unlock, the objects come straight back as unlocked, and the path
                // "/" says that no prompt is needed.
                if (!locked)
                    return reply(message, {QVariant::fromValue(objects), QVariant::fromValue(QDBusObjectPath("/"))});
                // Remembered for the Completed signal, which must name the unlocked objects. A
                // later Unlock of a locked keyring replaces the list.
                m_asked = objects;
                // The keyring stays locked here; the client has to call Prompt on this path,
                // ".../prompt/p1" for the first one.
                const QString prompt = QStringLiteral("%1/prompt/p%2").arg(QLatin1String(kRoot)).arg(++m_lastPrompt);
                return reply(message, {QVariant::fromValue(QList<QDBusObjectPath>()),
                                       QVariant::fromValue(QDBusObjectPath(prompt))});
            }
            if (member == QLatin1String("GetSecrets")) {
                const auto wanted = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
                const QDBusObjectPath session = qdbus_cast<QDBusObjectPath>(args.value(1));
                QMap<QDBusObjectPath, FakeSecret> secrets;
                // Locked or unknown items are left out of the answer instead of failing the call.
                // The parameters stay empty because a plain session has no encryption to describe.
                for (const QDBusObjectPath &item : wanted)
                    if (!locked && items.contains(item.path()))
                        secrets.insert(item, {session, {}, items.value(item.path()).secret, "text/plain"});
                return reply(message, {QVariant::fromValue(secrets)});
            }
            // Any alias name leads to the one collection.
            if (member == QLatin1String("ReadAlias"))
                return reply(message, {QVariant::fromValue(QDBusObjectPath(kCollection))});
        }
        if (path.startsWith(QLatin1String(kRoot) + QLatin1String("/prompt/")) && member == QLatin1String("Prompt")) {
            ++prompts;
            // The call is answered before the signal is sent, so the client sees Prompt return
            // first and Completed after it.
            reply(message, {});
            const bool dismissed = !promptUnlocks;
            // Opened before Completed goes out, so a client that reacts to the signal by reading
            // secrets finds the keyring unlocked. It stays open until the test sets `locked`
            // again.
            if (!dismissed)
                locked = false;
            QDBusMessage completed =
                QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Completed"));
            // The signal carries the dismissed flag and a variant with the result: an empty list
            // after a dismissal, otherwise the paths kept from Unlock. QDBusVariant makes the list
            // travel as a D-Bus variant.
            completed << dismissed
                      << QVariant::fromValue(QDBusVariant(QVariant::fromValue(dismissed ? QList<QDBusObjectPath>() : m_asked)));
            return m_bus.send(completed);
        }
        // The collection can be addressed by its own path or through the "default" alias.
        if ((path == QLatin1String(kCollection) || path == QLatin1String(kRoot) + QLatin1String("/aliases/default")) &&
            member == QLatin1String("CreateItem")) {
            if (locked)
                return replyError(message, "org.freedesktop.Secret.Error.IsLocked",
                                  "Cannot create an item in a locked collection");
            const QVariantMap properties = qdbus_cast<QVariantMap>(args.value(0));
            // The attributes are nested in the properties map and arrive still marshalled, so they
            // need a cast of their own.
            const Attributes attributes =
                qdbus_cast<Attributes>(properties.value("org.freedesktop.Secret.Item.Attributes"));
            const FakeSecret secret = qdbus_cast<FakeSecret>(args.value(1));
            QString at;
            // Here the attributes must be equal as a whole, unlike in SearchItems: one extra or
            // different pair makes a new item. An equal item keeps its path and has its label and
            // secret replaced, without the call's replace argument being read.
            for (auto it = items.cbegin(); it != items.cend() && at.isEmpty(); ++it)
                if (it->attributes == attributes)
                    at = it.key();
            if (at.isEmpty())
                at = QStringLiteral("%1/%2").arg(QLatin1String(kCollection)).arg(++m_lastItem);
            items.insert(at, {attributes, properties.value("org.freedesktop.Secret.Item.Label").toString(), secret.value});
            // The second path is the prompt, and "/" means that none is needed.
            return reply(message, {QVariant::fromValue(QDBusObjectPath(at)), QVariant::fromValue(QDBusObjectPath("/"))});
        }
        // An item is deleted by calling its own path, so an unknown path falls through to the
        // error at the end.
        if (items.contains(path) && member == QLatin1String("Delete")) {
            if (locked)
                return replyError(message, "org.freedesktop.Secret.Error.IsLocked", "Cannot delete a locked item");
            items.remove(path);
            return reply(message, {QVariant::fromValue(QDBusObjectPath("/"))});
        }
        return replyError(message, "org.freedesktop.DBus.Error.UnknownMethod", "not played by the fake");
    }

private:
    // Collects the properties of the object at `path` first, then lets Get or GetAll pick from
    // them. The interface named in the call is not compared.
    bool properties(const QDBusMessage &message, const QString &path, const QString &member, const QList<QVariant> &args)
    {
        QVariantMap all;
        if (path == QLatin1String(kRoot)) {
            all.insert("Collections", QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kCollection)}));
        } else if (path == QLatin1String(kCollection)) {
            QList<QDBusObjectPath> held;
            for (const QString &item : items.keys())
                held.append(QDBusObjectPath(item));
            all.insert("Items", QVariant::fromValue(held));
            all.insert("Label", QStringLiteral("Login"));
            all.insert("Locked", locked);
        } else if (items.contains(path)) {
            // A reference, so that a new label lands in the stored item. The check above ensures
            // that operator[] doesn't insert an empty one.
            Item &item = items[path];
            if (member == QLatin1String("Set")) {
                // Set's arguments are interface, property name and value. Only the label changes;
                // setting another property of an item is answered with success and has no effect.
                if (args.value(1).toString() == QLatin1String("Label"))
                    item.label = qdbus_cast<QDBusVariant>(args.value(2)).variant().toString();
                return reply(message, {});
            }
            all.insert("Label", item.label);
            all.insert("Attributes", QVariant::fromValue(item.attributes));
            all.insert("Locked", locked);
        } else {
            return replyError(message, "org.freedesktop.DBus.Error.UnknownObject", "no such object");
        }
        if (member == QLatin1String("GetAll"))
            return reply(message, {all});
        // Get returns a D-Bus variant, so the value is wrapped, while GetAll returns the whole
        // map.
        if (member == QLatin1String("Get"))
            return reply(message, {QVariant::fromValue(QDBusVariant(all.value(args.value(1).toString())))});
        // Reached by Set on the root or the collection, since an item's Set has already returned.
        return replyError(message, "org.freedesktop.DBus.Error.PropertyReadOnly", "read-only");
    }

    // The result says whether the message could be sent, and handleMessage() passes it on as
    // "handled".
    bool reply(const QDBusMessage &message, const QList<QVariant> &values)
    {
        return m_bus.send(message.createReply(values));
    }
    bool replyError(const QDBusMessage &message, const char *name, const char *text)
    {
        return m_bus.send(message.createErrorReply(QString::fromLatin1(name), QString::fromLatin1(text)));
    }

    // QDBusConnection has no default constructor, so this holds an unconnected one until serveOn()
    // assigns the real bus.
    QDBusConnection m_bus{QString()};
    QList<QDBusObjectPath> m_asked;
    // The counters are raised before use, so each numbering starts at 1. Items made by add() and
    // by CreateItem share the first one and can't collide.
    int m_lastItem = 0;
    int m_lastSession = 0;
    int m_lastPrompt = 0;
};

}  // namespace mirrow::test
