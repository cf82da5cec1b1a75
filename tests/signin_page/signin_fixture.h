/*
 * Gives the sign-in tests their common ground: a fake service with known accounts, ways to open
 * pages by route, and helpers that find and drive the controls a user would see. A test shapes the
 * scenarios, starts the app in a skin, opens the login page and signs in; the click only begins
 * the sign-in, so the test then waits for the result it expects. Lookups go by visibility, because
 * hidden leftovers of replaced pages and controls may still be in the widget tree.
 */
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "account_endpoints.h"
#include "core/router/route_callbacks.h"
#include "core/secure/secure_store.h"
#include "home/home_fixture.h"
#include "support/case_names.h"
#include "ui/navigator_root_view.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/signin/email_completion_field.h"
#include "ui/signin/login_page.h"
#include "ui/signin/password_field.h"
#include "ui/signin/recover_username_page.h"
#include "ui/signin/unbind_page.h"

namespace mirrow::test {

struct SigninSkin {
    const char *appId;
    const char *name;
};
// The two skins that the sign-in suites are instantiated with; the name serves test names and
// screenshots, the appId goes to start().
inline const SigninSkin kSigninSkins[] = {{"vesk", "alias"}, {"mirrow", "product"}};

// The real root view on the home route over the real user model, against the fake service's sign-in,
// status and account endpoints on 127.0.0.1, in one skin; the sign-in pages open by route name as the
// guest dialogs open them.
class SigninBase : public HomeTest {
public:
    // The base comes first, since the service and the scenarios edited here belong to it.
    void SetUp() override
    {
        HomeTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        fake::addAccountEndpoints(service, accountState, endpoints);
        // The status refresh after a sign-in keeps the token the sign-in handed out.
        setScenario([](fake::SessionScenario &s) { s.replyToken.clear(); });
        // One account goes by e-mail and two by digits alone, all with the same password. The
        // assignment replaces any accounts set earlier.
        shapeAuth([](fake::AuthScenario &s) {
            s.accounts = {account("bob@example.com", "secret12"), account("8613800138000", "secret12"),
                          account("79161234567", "secret12")};
        });
    }

    void shapeAuth(const std::function<void(fake::AuthScenario &)> &shape) { auth->edit(shape); }
    // Leaving devices out gives an account with an empty device list.
    static fake::AuthAccount account(std::string name, std::string password, std::vector<long long> devices = {})
    {
        return fake::authAccount(std::move(name), std::move(password), std::move(devices));
    }

    // Without params the options carry nullopt, which differs from passing an empty map.
    void openRoute(const QString &route, std::optional<QVariantMap> params = std::nullopt)
    {
        app::OpenRouteOptions options;
        options.params = std::move(params);
        app::openRoute(route, app::rootNavigatorKey().currentContext(), options);
        settle();
    }
    // Returns the first match that is visible, or null; root must exist, so the app has to be
    // started before.
    template <typename T>
    T *visible() const
    {
        for (T *widget : root->findChildren<T *>())
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // Null when no such page shows before the wait runs out, so callers assert on the result.
    template <typename T>
    T *waitPage()
    {
        T *found = nullptr;
        spinUntil([&] { return (found = visible<T>()) != nullptr; });
        return found;
    }
    // The shown child of `parent` named `name` (replaced controls linger hidden until deleted).
    template <typename T>
    static T *shownChild(QWidget *parent, const QString &name)
    {
        for (T *widget : parent->findChildren<T *>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // Like shownChild, but collects every visible match and gives an empty list where there is
    // none.
    template <typename T>
    static QList<T *> shownChildren(QWidget *parent, const QString &name)
    {
        QList<T *> shown;
        for (T *widget : parent->findChildren<T *>(name))
            if (widget->isVisible())
                shown.append(widget);
        return shown;
    }
    // The login page once it shows and has filled its fields.
    app::LoginPage *openLogin(std::optional<QVariantMap> params = std::nullopt)
    {
        openRoute(QStringLiteral("login"), std::move(params));
        app::LoginPage *page = waitPage<app::LoginPage>();
        // Focus inside the page is taken as the sign that it is ready for typing. The outcome of
        // this wait is not reported: the page is returned even if the focus never arrives.
        if (page)
            spinUntil([&] {
                return QApplication::focusWidget() != nullptr && page->isAncestorOf(QApplication::focusWidget());
            });
        settle();
        return page;
    }
    QString topRoute() const { return app::appRootView().router() ? app::appRootView().router()->currentState().name : QString(); }

    // Adds to what the field already holds; clear it first to replace the text.
    void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        QTest::keyClicks(edit, text);
        settle();
    }
    void signInWith(app::LoginPage *page, const QString &account, const QString &password)
    {
        // Both fields are cleared before typing, as the page may have filled them, and the typed
        // text would otherwise be added to that.
        page->accountField()->lineEdit()->clear();
        typeInto(page->accountField()->lineEdit(), account);
        page->passwordField()->lineEdit()->clear();
        typeInto(page->passwordField()->lineEdit(), password);
        QTest::mouseClick(page->loginButton(), Qt::LeftButton);
    }
    std::optional<QString> stored(const QString &key) { return runTask(app::secureRead(key, 5, secure)); }
    // A failed assertion leaves only this helper, so a caller that depends on the stored values
    // has to check HasFatalFailure().
    void remember(const QString &name, const QString &password)
    {
        ASSERT_TRUE(runTask(app::secureWrite(QStringLiteral("username"), name, 5, secure)));
        ASSERT_TRUE(runTask(app::secureWrite(QStringLiteral("password"), password, 5, secure)));
    }
    // Walks the calls from the newest back, so after several sign-ins the latest one counts; the
    // result is empty if there was none.
    std::string lastSignInTid() const
    {
        const std::vector<fake::FakeCall> all = service.calls();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->endpoint == "/api/v3/user/signin")
                return it->fields.textOf("tid");
        return {};
    }
    // Shared with the endpoints registered in SetUp, so a test can change or read the account
    // state while the service runs.
    std::shared_ptr<fake::AccountEndpointState> accountState = std::make_shared<fake::AccountEndpointState>();
};

// The same once per skin.
class SigninTest : public SigninBase, public ::testing::WithParamInterface<SigninSkin> {
public:
    // Called by the test and not by SetUp, which leaves room to shape the scenarios first.
    void startSignin() { start(GetParam().appId); }
    QString skin() const { return QString::fromLatin1(GetParam().name); }
    void shot(const QString &name) { screenshot(root.get(), QStringLiteral("%1-%2").arg(name, skin())); }
};

}  // namespace mirrow::test
