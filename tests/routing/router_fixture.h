/*
 * Builds the app's router in a real widget window, with recording pages in place of the real ones,
 * so tests can navigate and then ask what is on top. SetUp resets the shared navigation state,
 * installs the fake platform services, creates the stores and then the router, and shows the
 * window; TearDown takes this apart again. Pages come from one factory and keep the RoutePage they
 * were built with, which is where topName() and topParameters() get their answers. Derived
 * fixtures call initialize() and router->go() themselves.
 */
#pragma once

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "api/session/user_model.h"
#include "core/router/app_navigation.h"
#include "core/router/app_routes.h"
#include "core/router/route_names.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "platform/platform_registry.h"
#include "ui/routes.h"
#include "routing_fakes.h"
#include "startup/navigation_wiring.h"
#include "startup/session_wiring.h"
#include "support/fake_navigation.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "ui/shell/dialogs/app_dialog_presenter.h"
#include "ui/navigator_root_view.h"
#include "ui/shell/not_found_page.h"

namespace mirrow::test {

// A page that shows nothing but remembers what it was built with.
class TestPage final : public QWidget {
public:
    // The object name is taken from m_page because the argument has been moved from by then. A
    // page named faq can be found as faqPage.
    explicit TestPage(app::RoutePage page) : m_page(std::move(page)) { setObjectName(m_page.name + "Page"); }
    const app::RoutePage &page() const { return m_page; }

private:
    app::RoutePage m_page;
};

// Records the names of the routes its navigator reports.
class RecordingObserver final : public app::RouteObserver {
public:
    QStringList pushed;
    QStringList popped;
    void didPush(app::Route *route, app::Route *previous) override
    {
        // Popups are logged under one fixed word, so a test can expect them in the list without
        // knowing a route name. The base class is called afterwards and still gets each event.
        pushed.append(route->isPopup() ? QStringLiteral("popup") : route->name());
        RouteObserver::didPush(route, previous);
    }
    void didPop(app::Route *route, app::Route *previous) override
    {
        popped.append(route->isPopup() ? QStringLiteral("popup") : route->name());
        RouteObserver::didPop(route, previous);
    }
};

// The app's route table with a test page for every named page, in a window of the app's size. Navigation
// shows on the app's root view with the kit's dialogs and has the program's session of the view tree; the
// rest of what it is lent is the test's.
class RouterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Navigation state is shared by the whole process, so it is cleared before each test as
        // well as after it; a test that ended early can't leak its routes into this one.
        app::resetAppNavigation();
        navigation.lendProgramSession(app::uiNavigationDependencies());
        // The fakes are registered before the stores and the router exist, so that whatever looks
        // them up during construction finds these and no others.
        platform::registry().provide<platform::UrlLauncher>(launcher);
        platform::registry().provide<platform::DeepLinks>(deepLinks);
        registerTestRecords();
        host = std::make_unique<QWidget>();
        host->resize(420, 720);
        stores = new app::StoreProviders(host.get());
        stores->provide<app::UserModel>([] { return new app::UserModel(app::uiSessionDependencies()); });
        app::installPageServices();
        // The fixture never deletes stores or router itself: both are handed the host window, and
        // the pointers must not be used once TearDown has reset it.
        router = app::createAppRouter(pages(), host.get());
        auto *layout = new QVBoxLayout(host.get());
        layout->addWidget(router->createView(host.get()));
        navigation.lendTo(host.get());
        host->show();
    }

    void TearDown() override
    {
        host.reset();
        // Objects released with deleteLater() wait for an event loop, and none runs here any more.
        // Their deletion is forced now, before the navigation state they may refer to is reset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::resetAppNavigation();
    }

    app::AppPages pages()
    {
        app::AppPages out;
        // The same factory serves init, home and every name in pageRouteNames(). An address
        // outside the table ends at the notFound factory, which builds the app's real page.
        const auto factory = [](const app::RoutePage &page) { return new TestPage(page); };
        out.pages.insert(app::kInitRoute, factory);
        out.pages.insert(app::kHomeRoute, factory);
        for (const QString &name : app::pageRouteNames())
            out.pages.insert(name, factory);
        out.notFound = [](const app::RouteState &) { return new app::NotFoundPage; };
        out.shellObservers.append(&shellObserver);
        out.rootObservers.append(&rootObserver);
        out.navigation = navigation.navigation();
        return out;
    }

    void initialize() { app::appInitialized().set(); }

    // Sets the session directly in the model, without asking a service. It needs SetUp to have
    // run, because the model is read from stores.
    void signIn()
    {
        app::User user;
        user.data = {{"status", "ok"}};
        user.token = "tok-1";
        user.uid = "7";
        user.name = "ann";
        stores->read<app::UserModel>()->setSession(user);
    }

    // Null when the top page is not a TestPage, for example the not-found page. The cast is
    // dynamic_cast because TestPage has no Q_OBJECT macro, which qobject_cast would need.
    TestPage *top() const { return dynamic_cast<TestPage *>(router->currentPage()); }
    // Gives notFound for the not-found page and an empty text when there is no page or one of
    // another type.
    QString topName() const
    {
        QWidget *page = router->currentPage();
        if (qobject_cast<app::NotFoundPage *>(page))
            return QStringLiteral("notFound");
        auto *test = dynamic_cast<TestPage *>(page);
        return test ? test->page().name : QString();
    }
    QVariantMap topParameters() const { return top() ? top()->page().parameters : QVariantMap(); }
    // The names of the pages under the shell, bottom first.
    QStringList shellStack() const
    {
        // Stays empty while the shell navigator has no state. A route without a name is listed by
        // its full path, so it still shows up in a comparison.
        QStringList names;
        if (auto *shell = app::shellNavigatorKey().currentState())
            for (app::Route *route : shell->pages())
                names.append(route->name().isEmpty() ? route->state().fullPath : route->name());
        return names;
    }
    // Looks for an app dialog first and a confirm dialog second, so with both open the app dialog
    // is returned. Null means neither is there.
    QWidget *popup() const
    {
        if (auto *dialog = host->findChild<QWidget *>("appDialog"))
            return dialog;
        return host->findChild<QWidget *>("confirmDialog");
    }
    void click(const char *objectName)
    {
        auto *button = host->findChild<QAbstractButton *>(objectName);
        // The assertion leaves only this helper. A test calling click() goes on after a missing
        // button, with the failure recorded.
        ASSERT_NE(button, nullptr) << objectName;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    FakePlatform platform;
    std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();
    std::shared_ptr<FakeDeepLinks> deepLinks = std::make_shared<FakeDeepLinks>();
    FakeNavigation navigation{app::appRootView(), &app::kitDialogPresenter()};
    RecordingObserver shellObserver;
    RecordingObserver rootObserver;
    // Declared after the two observers and so destroyed before them. The router under this window
    // was given their addresses and must not outlive them.
    std::unique_ptr<QWidget> host;
    app::StoreProviders *stores = nullptr;
    app::Router *router = nullptr;
};

}  // namespace mirrow::test
