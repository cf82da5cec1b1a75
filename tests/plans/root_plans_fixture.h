#pragma once

// The real root view, router and account stores over the fake service, opened by route name.
#include "plans_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "api/access/access_model.h"
#include "core/config/remote_config.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/route.h"
#include "support/open_dialogs.h"
#include "support/screenshots.h"
#include "ui/account/account_badge.h"
#include "ui/account/account_menu_page.h"
#include "ui/account/account_page.h"
#include "ui/menus/menu_lists.h"
#include "ui/plans/account_summary_card.h"
#include "ui/plans/my_plans_section.h"
#include "ui/plans/plan_value_button.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/tree_navigation.h"

namespace mirrow::test {

inline std::string serverTime(const QDateTime &time) { return time.toString("yyyy-MM-dd HH:mm:ss").toStdString(); }

// An access map as the service lists it.
inline fake::Json planAccess(const std::string &oid, const std::string &state, const std::string &name, const QDateTime &paid,
                      const QDateTime &end, long long seconds, long long devices)
{
    fake::Json access = order(oid, state, serverTime(paid), 3000, devices);
    access.set("name", fake::Json::object({{"en", fake::Json::string(name)}, {"cn", fake::Json::string(name)}}));
    access.set("end", fake::Json::string(serverTime(end)));
    access.set("time", fake::Json::number(double(seconds)));
    return access;
}

class AccountPagesTest : public RootAccountTest {
protected:
    void SetUp() override
    {
        RootAccountTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        runTask(app::LocaleModel::instance().loadBuiltInTranslations(QStringLiteral("en")));
        app::appInitialized().set();
    }
    void TearDown() override
    {
        if (root) {
            // The account-required dialog allows one at a time for the whole run, until its answer is
            // acted on: one left open is dismissed, and the page it stood in for closes first.
            for (int round = 0; round < 3 && popupNames().contains("accountRequiredDialog"); ++round) {
                for (app::AppDialog *dialog : openDialogs(root->window()))
                    app::closeDialogLayer(dialog);
                spinUntil([&] { return visible<app::AccountPage>() == nullptr; }, std::chrono::seconds(10));
                QTest::qWait(400);
            }
            EXPECT_FALSE(popupNames().contains("accountRequiredDialog"));
            for (app::AppDialog *dialog : openDialogs(root->window()))
                app::closeDialogLayer(dialog);
            for (auto *confirm : root->window()->findChildren<app::ConfirmDialog *>())
                app::closeDialogLayer(confirm);
        }
        settle();
        root.reset();
        // A case that served its own menus leaves the built-in ones to the next, even when it stopped early.
        app::resetMenuLists();
        app::setCurrentSkin(nullptr);
        app::assets::clearCache();
        RootAccountTest::TearDown();
    }

    void startAs(const char *appId, bool signedIn = true)
    {
        app::setCurrentSkin(app::createSkin(QString::fromLatin1(appId)));
        app::assets::clearCache();
        if (signedIn) {
            startWithStoredSession();
            ASSERT_TRUE(spinUntil([&] { return users()->isSignedIn(); }));
            runTask(users()->refreshUser());
        } else {
            root = std::make_unique<app::RootApp>(rootDependencies());
            app::connectRootStores(*root);
            root->resize(420, 720);
            root->show();
        }
        root->resize(420, 900);
        settle();
    }
    app::UserModel *users() const { return store<app::UserModel>(); }

    template <typename Page>
    Page *open(const char *route)
    {
        app::openRoute(QString::fromLatin1(route), app::rootNavigatorKey().currentContext());
        Page *page = nullptr;
        spinUntil([&] {
            page = visible<Page>();
            return page != nullptr;
        }, std::chrono::seconds(10));
        settle();
        // The page seen first may be one the navigation was still taking down: answer the one showing now.
        return visible<Page>();
    }
    template <typename Page>
    Page *visible() const
    {
        for (Page *page : root->findChildren<Page *>())
            if (page->isVisible())
                return page;
        return nullptr;
    }
    QStringList popupNames() const
    {
        QStringList names;
        for (app::Navigator *navigator : root->window()->findChildren<app::Navigator *>())
            for (app::Route *route : navigator->popups())
                names.append(route->name());
        return names;
    }
    app::AppDialog *waitDialog(const QString &kind)
    {
        app::AppDialog *found = nullptr;
        spinUntil([&] {
            for (app::Navigator *navigator : root->window()->findChildren<app::Navigator *>())
                for (app::Route *popup : navigator->popups())
                    if (popup->name() == kind && popup->widget())
                        if (auto *dialog = popup->widget()->findChild<app::AppDialog *>())
                            found = dialog;
            return found != nullptr;
        }, std::chrono::seconds(10));
        return found;
    }
    // The plans page over the served plans, once it lists them all and the bound devices; none otherwise.
    app::MyPlansSection *openServedPlans()
    {
        auto *page = open<app::MyPlansPage>("myPlans");
        if (!page)
            return nullptr;
        app::MyPlansSection *plans = page->section();
        if (!spinUntil([&] { return plans->radioOf("O-2") != nullptr && plans->boundDevices() == 3; }))
            return nullptr;
        settle();
        return plans;
    }
    // Chooses the plan `oid` and confirms the switch; false when no confirmation was asked.
    bool confirmSwitchTo(app::MyPlansSection *plans, const char *oid)
    {
        QTest::mouseClick(plans->radioOf(QString::fromLatin1(oid)), Qt::LeftButton);
        app::ConfirmDialog *confirm = waitConfirm();
        if (!confirm)
            return false;
        QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
        return true;
    }
    // The dialog the session's own flow shows when the service no longer accepts the session.
    app::AppDialog *waitLoggedOutDialog()
    {
        app::AppDialog *found = nullptr;
        spinUntil([&] {
            for (app::AppDialog *dialog : openDialogs(root->window()))
                if (titleOf(dialog) == app::translate(QStringLiteral("device_logged_out_title")))
                    found = dialog;
            return found != nullptr;
        }, std::chrono::seconds(10));
        return found;
    }
    app::ConfirmDialog *waitConfirm()
    {
        app::ConfirmDialog *found = nullptr;
        spinUntil([&] {
            const auto all = root->window()->findChildren<app::ConfirmDialog *>();
            found = all.isEmpty() ? nullptr : all.last();
            return found && found->isVisible();
        }, std::chrono::seconds(10));
        return found;
    }
    static QString titleOf(const QWidget *dialog)
    {
        auto *title = dialog ? dialog->findChild<QLabel *>(QStringLiteral("dialogTitle")) : nullptr;
        return title ? title->text() : QString();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    void shot(const QString &name, const char *skin) { saveScreenshot(root.get(), name + QLatin1Char('-') + QLatin1String(skin)); }

    // Two enabled plans (the one in use with 3 days and 1 second left, another of 30 days for 2 devices)
    // and a disabled one, with three devices bound.
    void servePlans()
    {
        const QDateTime now = QDateTime::currentDateTime();
        editAccount([&](fake::AccountScenario &s) {
            s.accesses = {planAccess("O-1", "enable", "Monthly", now.addDays(-2), now.addSecs(3 * 86400 + 60), 30 * 86400, 1),
                          planAccess("O-2", "enable", "Family", now.addDays(-5), now.addDays(40), 30 * 86400, 2),
                          planAccess("O-3", "disable", "Trial", now.addDays(-60), now.addDays(-30), 7 * 86400, 1)};
        });
        setScenario([](fake::SessionScenario &s) {
            s.oid = "O-1";
            s.deviceTokenIds = {17, 18, 19};
        });
    }
};

}  // namespace mirrow::test
