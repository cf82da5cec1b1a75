#pragma once

#include "account_auth_endpoints.h"
#include "api/endpoints/account_endpoints.h"
#include "core/i18n/locale_model.h"
#include "observability/locale_fakes.h"
#include "session/session_fixture.h"

namespace mirrow::test {

// The session test's service with the account endpoints too, and a server translation table the test fills.
class AuthTest : public SessionTest {
protected:
    void SetUp() override
    {
        fake::addAccountAuthEndpoints(service, auth);
        SessionTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        app::LocaleModel::resetInstance();
        app::LocaleModel &locale = app::LocaleModel::instance();
        locale.setSectionMarks(nullptr);
        locale.setTranslationSource(translations);
        const AsyncEvent ready = locale.ready();
        ASSERT_TRUE(spinUntil([&] { return ready.isSet(); }));
        // The status refresh keeps the token the sign-in handed out.
        setScenario([](fake::SessionScenario &s) { s.replyToken.clear(); });
    }

    void TearDown() override
    {
        SessionTest::TearDown();
        app::LocaleModel::resetInstance();
        app::UserModel::captchaImages().clear();
    }

    // Makes the server table of the current language hold exactly these keys (over the built-in one).
    void holdTexts(const app::TranslationTable &table)
    {
        app::LocaleModel &locale = app::LocaleModel::instance();
        translations->tables[locale.language()] = table;
        runTask(locale.refreshTranslations(locale.language()));
    }

    void shapeAuth(const std::function<void(fake::AuthScenario &)> &shape) { auth->edit(shape); }
    static fake::AuthAccount account(std::string name, std::string password, std::vector<long long> devices = {})
    {
        return fake::authAccount(std::move(name), std::move(password), std::move(devices));
    }

    size_t callsTo(const std::string &path) const { return service.callCount(path); }

    fake::FakeCall lastCallTo(const std::string &path) const { return service.lastCallTo(path); }

    void useLegacyApi()
    {
        app::RemoteConfig::instance().setApiVersion(QStringLiteral("1"));
        app::HostRegistry::instance().recomputeApiMode();
    }

    std::shared_ptr<fake::AuthEndpointState> auth = std::make_shared<fake::AuthEndpointState>();
    std::shared_ptr<FakeTranslationSource> translations = std::make_shared<FakeTranslationSource>();
};

}  // namespace mirrow::test
