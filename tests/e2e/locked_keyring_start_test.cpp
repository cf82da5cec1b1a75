// The whole program started while the desktop's keyring holds its items but stays locked: the login did not
// unlock it and no prompt can be shown (none is on the bus), or the user cancelled the prompt. The keyring is
// played on a session bus of the test's own and reached as the program reaches it, through the secret
// service module, QtKeychain and libsecret.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include "api/session/user_model.h"
#include "core/app_engine.h"
#include "core/identity/app_identity.h"
#include "core/router/navigator.h"
#include "core/router/route.h"
#include "core/router/store_providers.h"
#include "core/secure/secure_store.h"
#include "e2e/stack_fixture.h"
#include "engine_view.h"
#include "plugins/keychain/keychain_module.h"
#include "support/fake_secret_service.h"
#include "support/private_desktop.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "ui/home/home_page.h"
#include "ui/root_app.h"

using namespace mirrow;
using namespace std::chrono_literals;
using test::spinUntil;

namespace {

// The popups of that name open in `window`.
int popupsNamed(QWidget *window, const QString &name)
{
    int open = 0;
    for (app::Navigator *navigator : window->findChildren<app::Navigator *>())
        for (app::Route *popup : navigator->popups())
            open += popup->name() == name && popup->widget() ? 1 : 0;
    return open;
}

TEST(LockedKeyringStart, TheUserIsToldOnceWhyTheyShowAsAGuest)
{
    test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon (scripts/install-deps.sh)";
    const QString module = QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/MacOS/") + host::kKeychainModuleFile;
    if (!QFile::exists(module))
        GTEST_SKIP() << "built without QtKeychain";
    if (!QLibrary(QStringLiteral("secret-1"), 0).load())
        GTEST_SKIP() << "no libsecret (scripts/install-deps.sh)";
    // The secure storage looks for the module beside the program, here this executable.
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + host::kKeychainModuleFile;
    if (QFileInfo(beside).symLinkTarget() != module) {
        QFile::remove(beside);
        ASSERT_TRUE(QFile::link(module, beside));
    }

    // What earlier starts left in the keyring, under the program's service (this stack sets no app id of its
    // own, so the default one's).
    QDBusConnection serviceBus = QDBusConnection::connectToBus(bus.address, "service");
    test::FakeSecretService keyring;
    const QString service = app::secureServiceName(QStringLiteral("vesk"));
    for (const char *key : {"user", "deviceID", "hostList", "SharedPreferences", "username", "password"})
        keyring.add(service, QString::fromLatin1(key), "stored by an earlier start");
    keyring.locked = true;
    ASSERT_TRUE(keyring.serveOn(serviceBus));

    e2e::Stack stack(false);
    stack.useSessionBus(bus.address);
    const QString error = stack.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(app::secureServiceName(), service) << "the items seeded are the ones the program reads";

    auto *root = qobject_cast<app::RootApp *>(app::AppEngine::view()->rootWidget());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(spinUntil([&] { return root->findChild<app::HomePage *>() != nullptr; }, 30s)) << "the home screen";
    const QString told = QStringLiteral("secureStorageUnreadableDialog");
    EXPECT_TRUE(spinUntil([&] { return popupsNamed(root->window(), told) == 1; }, 20s)) << "the user is told why";
    test::saveScreenshot(root->window(), QStringLiteral("locked_keyring_start"));
    spinUntil([] { return false; }, 500ms);
    EXPECT_EQ(popupsNamed(root->window(), told), 1) << "once";

    auto *users = app::readStore<app::UserModel>(root->findChild<app::HomePage *>());
    ASSERT_NE(users, nullptr);
    EXPECT_FALSE(users->isSignedIn());
    EXPECT_EQ(keyring.prompts, 1) << "one prompt for the whole start";
    const test::FakeSecretService::Item *session = keyring.find(service, QStringLiteral("user"));
    ASSERT_NE(session, nullptr) << "the stored sign-in stays for the next start";
    EXPECT_EQ(session->secret, "stored by an earlier start");
}

}  // namespace
