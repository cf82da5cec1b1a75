/*
 * Gives each test a store model that sends its requests to a fake catalogue service whose answers
 * the test can replace. The test and the service's endpoints share one catalogue state, so it is
 * changed under its mutex. The model gets the user model and the language through callbacks, so
 * assigning the language field is enough to switch language in the middle of a test.
 */
#pragma once

// The store model and its pages' state over the real pipeline against the fake service on 127.0.0.1.
#include "account/account_fixture.h"

#include "api/access/access_model.h"
#include "api/api_client.h"
#include "catalogue_endpoints.h"
#include "core/config/remote_config.h"
#include "store/store_model.h"

namespace mirrow::test {

inline const std::string kPlansPath = "/api/v3/plan/get";

inline fake::Json parsed(const char *text)
{
    // Broken JSON fails the test but lets it run on with an empty value.
    std::optional<fake::Json> json = fake::parseJson(text);
    EXPECT_TRUE(json) << text;
    return json.value_or(fake::Json());
}

inline QStringList planIds(const QList<app::Plan> &plans)
{
    QStringList ids;
    // A plan without an id still takes its place in the list, as "?".
    for (const app::Plan &plan : plans)
        ids.append(plan.id.value_or("?"));
    return ids;
}

class StoreModelTest : public RootAccountTest {
protected:
    void SetUp() override
    {
        fake::addCatalogueEndpoints(service, catalogue);
        RootAccountTest::SetUp();
        users = signedInModel();
        model = std::make_unique<app::StoreModel>(services());
        QObject::connect(model.get(), &app::Listenable::changed, [this] { ++notifications; });
    }

    void TearDown() override
    {
        // The model goes first because its users callback reads the user model.
        model.reset();
        users.reset();
        RootAccountTest::TearDown();
    }

    app::StoreModel::Services services()
    {
        app::StoreModel::Services services;
        services.api = api;
        services.users = [this] { return users.get(); };
        services.language = [this] { return language; };
        return services;
    }

    void answer(const std::string &path, fake::CatalogueAnswer value)
    {
        std::lock_guard lock(catalogue->mutex);
        catalogue->answers[path] = std::move(value);
    }

    void useApiVersion(const QString &version)
    {
        app::RemoteConfig::instance().setApiVersion(version);
        app::HostRegistry::instance().recomputeApiMode();
    }

    std::shared_ptr<fake::CatalogueEndpointState> catalogue = std::make_shared<fake::CatalogueEndpointState>();
    std::unique_ptr<app::UserModel> users;
    std::unique_ptr<app::StoreModel> model;
    QString language = QStringLiteral("en");
    int notifications = 0;
};

}  // namespace mirrow::test
