#pragma once

#include <QLineEdit>
#include <QScrollArea>

#include "account_manage/account_page_fixture.h"
#include "config_endpoints.h"
#include "core/config/remote_config.h"
#include "core/identity/app_identity.h"
#include "staff_scenario.h"
#include "ui/about/about_page.h"
#include "ui/about/diagnostics_panel.h"
#include "ui/shell/tree_navigation.h"

namespace mirrow::test {

// The staff accounts by the role they hold; "" for none.
struct StaffRole {
    const char *role;
    const char *account;
};
inline const StaffRole kStaffRoles[] = {
    {"none", "user@example.com"}, {"tester", "tester@example.com"}, {"admin", "admin@example.com"}};

// The real root view against the fake service, with its configuration, the staff accounts and an update
// map whose manual check offers nothing newer than the running version.
class AboutFixture : public AccountPageFixture {
protected:
    void SetUp() override
    {
        AccountPageFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        {
            std::lock_guard lock(config->mutex);
            config->config = fake::Json::object({{"api_version", fake::Json::string("3")}});
            config->appUpdate = fake::staffAppUpdate("0.0.1", "0.0.1");
        }
        fake::addConfigEndpoints(service, config);
        fake::addStaffScenario(*auth, *config);
        saved = app::RemoteConfig::instance().values();
    }

    void TearDown() override
    {
        if (root)
            closeDialogs();
        app::RemoteConfig::instance().replace(saved);
        AccountPageFixture::TearDown();
    }

    // Signs in with the staff account and waits until the status the service reported is installed.
    void signInAs(const StaffRole &staff)
    {
        signIn(QString::fromLatin1(staff.account));
        if (QLatin1String(staff.role) != QLatin1String("none")) {
            const QString role = QString::fromLatin1(staff.role);
            ASSERT_TRUE(waitUntil([&] { return users()->hasRole(role); })) << staff.role;
        }
    }

    void configure(const QString &key, const QString &value)
    {
        app::RemoteConfig::Values values = app::RemoteConfig::instance().values();
        values.insert(key, value);
        app::RemoteConfig::instance().replace(values);
    }

    app::AboutPage *openAbout()
    {
        app::openRoute(QStringLiteral("about"), app::rootNavigatorKey().currentContext());
        return waitVisiblePage<app::AboutPage>();
    }

    // Scrolls the about page until `widget` shows, as a user would before looking at it.
    void scrollTo(QWidget *widget)
    {
        for (QWidget *up = widget; up; up = up->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                scroll->ensureWidgetVisible(widget, 0, 120);
                break;
            }
        settle();
    }

    std::shared_ptr<fake::ConfigEndpointState> config = std::make_shared<fake::ConfigEndpointState>();
    app::RemoteConfig::Values saved;
};

}  // namespace mirrow::test
