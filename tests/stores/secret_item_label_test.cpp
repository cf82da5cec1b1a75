// The keyring items' labels, against a Secret Service played on a private session bus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>

#include "plugins/keychain/secret_item_label.h"
#include "support/private_desktop.h"
#include "support/run_task.h"

using namespace mirrow;

namespace secret_item_label {

using Attributes = QMap<QString, QString>;

// One stored item, as the keyring shows it.
class FakeSecretItem : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Item")
    Q_PROPERTY(QString Label READ label WRITE setLabel)
public:
    QString label() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    Attributes attributes;

private:
    QString m_label;
};

class FakeSecretService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Service")
public:
    QList<std::pair<QString, FakeSecretItem *>> items;

public slots:
    QList<QDBusObjectPath> SearchItems(const QMap<QString, QString> &wanted, QList<QDBusObjectPath> &locked)
    {
        QList<QDBusObjectPath> found;
        for (const auto &[path, item] : items) {
            bool matches = true;
            for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
                matches = matches && item->attributes.value(it.key()) == it.value();
            if (matches)
                found.append(QDBusObjectPath(path));
        }
        locked.clear();
        return found;
    }
};

TEST(SecretItemLabel, EachItemIsLabelledByWhatItHoldsAndKeepsItsAttributes)
{
    qDBusRegisterMetaType<Attributes>();
    test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon (scripts/install-deps.sh)";
    QDBusConnection serviceBus = QDBusConnection::connectToBus(bus.address, "service");
    QDBusConnection clientBus = QDBusConnection::connectToBus(bus.address, "client");
    ASSERT_TRUE(serviceBus.isConnected() && clientBus.isConnected());

    const QString service = QStringLiteral("com.example_app_config_service");
    FakeSecretService secrets;
    FakeSecretItem session, password, other;
    const struct {
        FakeSecretItem *item;
        const char *path, *server, *user;
    } stored[] = {
        {&session, "/org/freedesktop/secrets/collection/login/1", "com.example_app_config_service", "user"},
        {&password, "/org/freedesktop/secrets/collection/login/2", "com.example_app_config_service", "password"},
        {&other, "/org/freedesktop/secrets/collection/login/3", "another.program", "user"},
    };
    for (const auto &s : stored) {
        s.item->setLabel(QString::fromLatin1(s.server));
        s.item->attributes = {{"user", s.user}, {"server", s.server}, {"type", "plaintext"}};
        secrets.items.append({QString::fromLatin1(s.path), s.item});
        ASSERT_TRUE(serviceBus.registerObject(s.path, s.item, QDBusConnection::ExportAllProperties));
    }
    ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/secrets", &secrets, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService("org.freedesktop.secrets"));

    for (const char *key : {"user", "password"})
        host::labelSecretItem(clientBus, service, QString::fromLatin1(key),
                              host::secretItemLabel(QStringLiteral("MirrowVPN"), QString::fromLatin1(key)));
    EXPECT_TRUE(test::spinUntil([&] { return session.label() == "MirrowVPN session"; }));
    EXPECT_TRUE(test::spinUntil([&] { return password.label() == "MirrowVPN password"; }));
    EXPECT_EQ(other.label(), "another.program") << "another program's item is left alone";
    EXPECT_EQ(session.attributes.value("user"), "user");
    EXPECT_EQ(session.attributes.value("server"), service) << "looked up as before";
    EXPECT_EQ(host::secretItemLabel("MirrowVPN", "someNewKey"), "MirrowVPN someNewKey");
}

}  // namespace secret_item_label

#include "secret_item_label_test.moc"
