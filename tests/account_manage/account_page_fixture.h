#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "account_auth_endpoints.h"
#include "account_status_endpoints.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/route.h"
#include "core/router/store_providers.h"
#include "core/secure/secure_store.h"
#include "nodes/nodes_fixture.h"
#include "startup/session_wiring.h"
#include "startup/store_wiring.h"
#include "support/fake_page_neighbours.h"
#include "support/fake_shell.h"
#include "support/open_dialogs.h"
#include "support/screenshots.h"
#include "ui/account/account_manage_page.h"
#include "ui/root_app.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/async_button.h"

namespace mirrow::test {

// The service's endpoints of the sections.
inline const std::string kSendCodePath = "/api/v3/users/contact/verify/send";
inline const std::string kConfirmContactPath = "/api/v3/users/contact/verify/confirm";
inline const std::string kResetPasswordPath = "/api/v3/users/password/reset";

// The fake service's accounts: bob with an e-mail address and a phone number, and one named by its phone.
inline constexpr const char *kBobEmail = "bob@example.com";
inline constexpr const char *kBobPhone = "8613800138000";
inline constexpr const char *kPhoneAccount = "8613700137000";
inline constexpr const char *kPassword = "secret1";

// The two skins by the app id that selects them.
struct AccountSkin {
    const char *appId;
    const char *name;
};
inline const AccountSkin kAccountSkins[] = {{"vesk", "alias"}, {"mirrow", "product"}};
inline std::string accountSkinName(const ::testing::TestParamInfo<AccountSkin> &info) { return info.param.name; }
inline void PrintTo(const AccountSkin &skin, std::ostream *out) { *out << skin.name; }

// The app's real root view, router and user model over the app's services against the fake service on
// 127.0.0.1, with its account endpoints and the status of its accounts. Accounts sign in through the real
// user model, as the login page signs them in.
class AccountPageFixture : public NodesFixture {
protected:
    void SetUp() override
    {
        NodesFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        fake::addAccountStatusEndpoint(service, auth);
        fake::addAccountAuthEndpoints(service, auth);
        fake::AuthScenario scenario;
        fake::AuthAccount bob;
        bob.name = kBobEmail;
        bob.password = kPassword;
        bob.email = kBobEmail;
        bob.phone = kBobPhone;
        fake::AuthAccount phoneOnly;
        phoneOnly.name = kPhoneAccount;
        phoneOnly.uid = "2002";
        phoneOnly.password = kPassword;
        phoneOnly.phone = kPhoneAccount;
        scenario.accounts = {bob, phoneOnly};
        scenario.deviceLimit = 100;
        auth->setScenario(scenario);
        app::resetAppNavigation();
        app::appInitialized().set();
    }

    void TearDown() override
    {
        answerAccountRequired();
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::setCurrentSkin(nullptr);
        app::assets::clearCache();
        app::resetAppNavigation();
        NodesFixture::TearDown();
    }

    void startRoot(const char *appId = "mirrow")
    {
        app::setCurrentSkin(app::createSkin(QString::fromLatin1(appId)));
        app::assets::clearCache();
        root = std::make_unique<app::RootApp>(withShell(pages.rootDependencies(), shell.dependencies()));
        app::connectRootStores(*root);
        root->resize(420, 900);
        root->show();
        settle();
    }

    app::UserModel *users() const { return root->stores()->read<app::UserModel>(); }

    // Signs in through the real user model; the status the service then reports is installed.
    void signIn(const QString &name = QString::fromLatin1(kBobEmail))
    {
        bool done = false;
        QString failure;
        app::detach([](QPointer<app::UserModel> model, QString account, bool &ended, QString &error) -> QCoro::Task<> {
            try {
                co_await model->signIn(account, QString::fromLatin1(kPassword), std::nullopt);
            } catch (...) {
                error = app::errorMessageOf(std::current_exception()).value_or("<none>");
            }
            ended = true;
        }(users(), name, done, failure));
        ASSERT_TRUE(waitUntil([&] { return done; }));
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        ASSERT_TRUE(users()->isSignedIn());
    }

    // Opens the page by its route, as the menus do, and waits until its sections know the user model.
    app::AccountManagePage *openPage()
    {
        app::openRoute(QStringLiteral("accountManage"), app::rootNavigatorKey().currentContext());
        app::AccountManagePage *page = nullptr;
        waitUntil([&] {
            page = root->findChild<app::AccountManagePage *>();
            return page && page->isVisible();
        });
        settle();
        return page;
    }

    // The page of type `Page` shown now, waited for; the last one when a page above it was built anew.
    template <typename Page>
    Page *waitVisiblePage()
    {
        Page *page = nullptr;
        waitUntil([&] {
            page = nullptr;
            for (Page *candidate : root->findChildren<Page *>())
                if (candidate->isVisible())
                    page = candidate;
            return page != nullptr;
        });
        settle();
        return page;
    }

    // Waits for a condition with room for a loaded machine.
    template <typename Condition>
    static bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return spinUntil(std::move(condition), limit);
    }

    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }

    void type(QLineEdit *field, const QString &text)
    {
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, text);
        settle();
    }

    // The dialogs shown now, oldest first.
    QList<app::AppDialog *> dialogs() const { return openDialogs(root->window()); }
    app::AppDialog *waitDialog(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        app::AppDialog *found = nullptr;
        spinUntil([&] {
            const QList<app::AppDialog *> open = dialogs();
            found = open.isEmpty() ? nullptr : open.last();
            return found != nullptr;
        }, limit);
        return found;
    }
    static QString titleOf(const app::AppDialog *dialog)
    {
        auto *title = dialog ? dialog->findChild<QLabel *>(QStringLiteral("dialogTitle")) : nullptr;
        return title ? title->text() : QString();
    }
    static QString textOf(const app::AppDialog *dialog) { return dialog ? dialog->paragraphs().join('\n') : QString(); }
    // The names of the routes on every navigator of the window: pages or popups.
    QStringList routeNames(bool popups) const
    {
        QStringList names;
        for (app::Navigator *navigator : root->window()->findChildren<app::Navigator *>())
            for (app::Route *route : popups ? navigator->popups() : navigator->pages())
                names.append(route->name());
        return names;
    }
    // The account-required dialog allows one at a time, for the whole run, until its answer is acted on:
    // a test that leaves one open dismisses it and waits until the page it stood in for has closed.
    void answerAccountRequired()
    {
        if (!root || !routeNames(true).contains(QStringLiteral("accountRequiredDialog")))
            return;
        closeDialogs();
        EXPECT_TRUE(waitUntil([&] { return !routeNames(false).contains(QStringLiteral("accountManage")); }));
    }
    void closeDialogs()
    {
        for (app::AppDialog *dialog : dialogs())
            app::closeDialogLayer(dialog);
        settle();
    }

    std::optional<QString> stored(const QString &key) { return runTask(app::secureRead(key, 5, secure)); }
    void storeSecurely(const QString &key, const QString &value) { runTask(app::secureWrite(key, value, 5, secure)); }

    size_t callsTo(const std::string &path) const { return service.callCount(path); }
    fake::FakeCall lastCallTo(const std::string &path) const { return service.lastCallTo(path); }
    // Holds the requests to `path` unanswered until released.
    void stall(const std::string &path)
    {
        fake::HttpScenario scenario;
        scenario.stall = true;
        service.setScenario(path, scenario);
    }
    void release(const std::string &path)
    {
        service.setScenario(path, {});
        service.releaseStalls();
    }
    void refuseNext(const std::string &path, const std::string &reason)
    {
        fake::AuthScenario scenario = auth->scenario();
        scenario.refusals[path] = reason;
        auth->setScenario(scenario);
    }

    static bool spinning(const app::AsyncButton *button) { return button && !button->showsLabel(); }

    void screenshot(const QString &name, const char *skin) { saveScreenshot(root.get(), name + QLatin1Char('-') + QLatin1String(skin)); }

    std::shared_ptr<fake::AuthEndpointState> auth = std::make_shared<fake::AuthEndpointState>();
    FakeShell shell;
    // What the root view's pages reach; a test changes it before the start.
    FakePageNeighbours pages;
    std::unique_ptr<app::RootApp> root;
};

}  // namespace mirrow::test
