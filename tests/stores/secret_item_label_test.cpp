// The keyring items' labels, against a Secret Service played on a private session bus.
#include <gtest/gtest.h>

#include <QDBusConnection>

#include "plugins/keychain/secret_item_label.h"
#include "support/fake_secret_service.h"
#include "support/private_desktop.h"
#include "support/run_task.h"

using namespace mirrow;

namespace secret_item_label {

TEST(SecretItemLabel, EachItemIsLabelledByWhatItHoldsAndKeepsItsAttributes)
{
    test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon (scripts/install-deps.sh)";
    // Two connections with different names, since Qt hands back the existing connection when a
    // name is reused. The labelling calls then cross the bus as they would between two programs.
    QDBusConnection serviceBus = QDBusConnection::connectToBus(bus.address, "service");
    QDBusConnection clientBus = QDBusConnection::connectToBus(bus.address, "client");
    ASSERT_TRUE(serviceBus.isConnected() && clientBus.isConnected());

    const QString service = QStringLiteral("com.example_app_config_service");
    test::FakeSecretService secrets;
    // The returned value is the item's key in the fake's table, used below to look up its label
    // and attributes.
    const QString session = secrets.add(service, "user", "s");
    const QString password = secrets.add(service, "password", "p");
    // Same key but another service, so a search that matched on the key alone would relabel this
    // item too.
    const QString other = secrets.add("another.program", "user", "o");
    ASSERT_TRUE(secrets.serveOn(serviceBus));

    for (const char *key : {"user", "password"})
        host::labelSecretItem(clientBus, service, QString::fromLatin1(key),
                              host::secretItemLabel(QStringLiteral("MirrowVPN"), QString::fromLatin1(key)));
    // The fake answers from this thread's event loop, so the loop has to turn until the new label
    // arrives.
    EXPECT_TRUE(test::spinUntil([&] { return secrets.items.value(session).label == "MirrowVPN session"; }));
    EXPECT_TRUE(test::spinUntil([&] { return secrets.items.value(password).label == "MirrowVPN password"; }));
    EXPECT_EQ(secrets.items.value(other).label, "another.program") << "another program's item is left alone";
    EXPECT_EQ(secrets.items.value(session).attributes.value("user"), "user");
    EXPECT_EQ(secrets.items.value(session).attributes.value("server"), service) << "looked up as before";
    // A key with no wording of its own is used as it stands, whereas user becomes session.
    EXPECT_EQ(host::secretItemLabel("MirrowVPN", "someNewKey"), "MirrowVPN someNewKey");
}

}  // namespace secret_item_label

