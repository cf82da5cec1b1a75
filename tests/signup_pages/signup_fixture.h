#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include "account_auth_endpoints.h"
#include "config_endpoints.h"
#include "core/config/remote_config.h"
#include "core/router/navigator.h"
#include "core/router/route.h"
#include "nodes_page/page_fixture.h"
#include "ui/shell/dialogs/app_dialog.h"

namespace mirrow::test {

// The sign-up pages over the real root view, router and UserModel against the fake service's account and
// configuration endpoints, in one skin.
class SignupPageFixture : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        fake::addAccountAuthEndpoints(service, auth);
        fake::addConfigEndpoints(service, config);
        fake::AuthScenario scenario;
        scenario.accounts.push_back({.name = "taken_name", .password = "secret-1", .email = "taken@example.com"});
        auth->setScenario(scenario);
    }

    // The configuration the service hands out, also in hand before the page's own refresh (the app has
    // one from its start).
    void serveConfig(const std::map<std::string, std::string> &values)
    {
        std::lock_guard lock(config->mutex);
        config->config = fake::Json::object();
        app::RemoteConfig::Values inHand;
        for (const auto &[key, value] : values) {
            config->config.set(key, fake::Json::string(value));
            inHand.insert(QString::fromStdString(key), QString::fromStdString(value));
        }
        app::RemoteConfig::instance().replace(std::move(inHand));
    }

    void refuseWith(const std::string &path, const std::string &reason)
    {
        fake::AuthScenario scenario = auth->scenario();
        scenario.refusals[path] = reason;
        auth->setScenario(scenario);
    }

    // The page on top of the navigator that holds `page`.
    app::Route *topRoute(QWidget *page) const
    {
        app::Navigator *navigator = app::Navigator::of(page);
        return navigator ? navigator->topPage() : nullptr;
    }

    bool waitUntilTop(QWidget *page, const QString &name)
    {
        return spinUntil([&] {
            app::Route *top = topRoute(page);
            return top && top->name() == name;
        });
    }

    static QVariantMap extraOf(app::Route *route) { return route ? route->state().extra.toMap() : QVariantMap(); }

    // The calls that reached a path since the last clear, with their fields.
    std::vector<fake::FakeCall> callsTo(const std::string &path) const
    {
        std::vector<fake::FakeCall> out;
        for (const fake::FakeCall &call : service.calls())
            if (call.endpoint == path)
                out.push_back(call);
        return out;
    }

    // Whether a dialog shows now (no waiting).
    bool dialogShown() const
    {
        for (app::AppDialog *dialog : root->findChildren<app::AppDialog *>())
            if (dialog->isVisible())
                return true;
        return false;
    }

    static QString dialogTitle(app::AppDialog *dialog)
    {
        auto *title = dialog ? dialog->findChild<QLabel *>(QStringLiteral("dialogTitle")) : nullptr;
        return title ? title->text() : QString();
    }

    void typeInto(QLineEdit *field, const QString &text)
    {
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        settle();
    }

    std::shared_ptr<fake::AuthEndpointState> auth = std::make_shared<fake::AuthEndpointState>();
    std::shared_ptr<fake::ConfigEndpointState> config = std::make_shared<fake::ConfigEndpointState>();
};

}  // namespace mirrow::test
