#pragma once

#include "account_endpoints.h"
#include "core/router/app_navigation.h"
#include "core/router/store_providers.h"
#include "platform/platform_registry.h"
#include "routing/routing_fakes.h"
#include "session/session_fixture.h"
#include "startup/store_wiring.h"
#include "support/fake_page_neighbours.h"
#include "support/fake_shell.h"
#include "ui/root_app.h"

namespace mirrow::test {

// A user model and the account endpoints of the fake service, through the real pipeline on 127.0.0.1.
class AccountTest : public SessionTest {
protected:
    void SetUp() override
    {
        fake::addAccountEndpoints(service, account, endpoints);
        SessionTest::SetUp();
    }

    void editAccount(const std::function<void(fake::AccountScenario &)> &change) { account->edit(change); }

    // A model with a signed-in session installed.
    std::unique_ptr<app::UserModel> signedInModel(const app::User &user = signedInUser())
    {
        auto model = makeModel();
        model->setSession(user);
        return model;
    }

    std::shared_ptr<fake::AccountEndpointState> account = std::make_shared<fake::AccountEndpointState>();
};

// The root view as the program starts it, over a stored session and the fake service.
class RootAccountTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        app::resetAppNavigation();
        platform::registry().provide<platform::DeepLinks>(deepLinks);
    }

    void TearDown() override
    {
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::resetAppNavigation();
        AccountTest::TearDown();
    }

    void startWithStoredSession()
    {
        const app::User user = signedInUser();
        runTask(app::secureWrite("user", QString::fromUtf8(QJsonDocument(app::userToJson(user)).toJson()), 5, secure));
        root = std::make_unique<app::RootApp>(rootDependencies());
        app::connectRootStores(*root);
        root->resize(420, 720);
        root->show();
    }

    // The root view's: the session over the test's services, the app's node store, navigation and identity
    // switch, the fake's shell and the fake neighbours of the pages.
    app::RootDependencies rootDependencies()
    {
        return withShell(pages.rootDependencies(rootSessionDependencies()), shell.dependencies());
    }

    template <typename T>
    T *store() const
    {
        return root->stores()->read<T>();
    }

    std::shared_ptr<FakeDeepLinks> deepLinks = std::make_shared<FakeDeepLinks>();
    FakeShell shell;
    // What the root view's pages reach; a test changes it before the start.
    FakePageNeighbours pages;
    std::unique_ptr<app::RootApp> root;
};

inline fake::Json order(const std::string &oid, const std::string &state, const std::string &paytime,
                        long long rmb = 0, long long link = 0)
{
    fake::Json access = fake::Json::object({{"oid", fake::Json::string(oid)}, {"state", fake::Json::string(state)}});
    if (!paytime.empty())
        access.set("paytime", fake::Json::string(paytime));
    access.set("payamount", fake::Json::string("{\"rmb\": " + std::to_string(rmb) + "}"));
    access.set("link", fake::Json::number(link));
    return access;
}

}  // namespace mirrow::test
