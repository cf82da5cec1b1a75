/*
 * Puts the running program's points pages under test control, from choosing a skin to pressing
 * buttons and reading dialogs. SetUp prepares the fake service and its account, start() sets the
 * skin and configuration and then signs in, and open() goes to a page, so a test calls them in
 * that order. Scenario edits change what the service answers, and the program sees them at its
 * next fetch. The helpers find widgets from the root's window and mostly poll, because pages and
 * dialogs appear some time after the action that causes them.
 */
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "account/account_fixture.h"
#include "catalogue_endpoints.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/router/navigator.h"
#include "core/router/route.h"
#include "support/open_dialogs.h"
#include "support/qr_decode.h"
#include "support/screenshots.h"
#include "ui/referral/referral_values.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/qr_code_view.h"

namespace mirrow::test {

// The two skins by the app id that selects them.
struct PointsSkin {
    // Goes to createSkin(), while the name below labels test cases and screenshots.
    const char *appId;
    const char *name;
};
inline const PointsSkin kPointsSkins[] = {{"vesk", "alias"}, {"mirrow", "product"}};
inline std::string pointsSkinName(const ::testing::TestParamInfo<PointsSkin> &info) { return info.param.name; }
// GoogleTest finds this by argument lookup, so a failing case prints the skin's name instead of
// raw bytes.
inline void PrintTo(const PointsSkin &skin, std::ostream *out) { *out << skin.name; }

// The id and uid are fixed, so only the status and the wallet differ between records.
inline fake::Json agentRecord(const std::string &status, const std::string &wallet)
{
    return fake::Json::object({{"id", fake::Json::number(7)},
                               {"uid", fake::Json::string("1001")},
                               {"email", fake::Json::string("agent@example.com")},
                               {"usdt_wallet_address", fake::Json::string(wallet)},
                               {"status", fake::Json::string(status)}});
}

// The program's root view over a stored session (uid 1001, 125 points) and the fake service's account,
// points and plan endpoints on 127.0.0.1: the points pages as the running program shows them.
class PointsPagesTest : public RootAccountTest {
protected:
    void SetUp() override
    {
        fake::addCatalogueEndpoints(service, catalogue);
        RootAccountTest::SetUp();
        // A fatal failure in the base SetUp() returns from that function alone, so it is checked
        // here before going on.
        ASSERT_FALSE(HasFatalFailure());
        app::appInitialized().set();
        editAccount([](fake::AccountScenario &s) { s = fake::demoAccountScenario(); });
    }

    void TearDown() override
    {
        // Comes before the base teardown, while root can still be searched for open dialogs.
        closeDialogs();
        RootAccountTest::TearDown();
        // Skin and asset cache outlive one test, so both are reset to keep them from reaching the
        // next.
        app::setCurrentSkin(nullptr);
        app::assets::clearCache();
    }

    // Starts the root view signed in, with the configuration's referral link and `config` over it.
    void start(const char *appId = "mirrow", const app::RemoteConfig::Values &config = {})
    {
        // The skin is chosen before the root view is built, and the cache is emptied so that no
        // asset loaded under another skin is reused.
        app::setCurrentSkin(app::createSkin(QString::fromLatin1(appId)));
        app::assets::clearCache();
        app::RemoteConfig::Values values{{QStringLiteral("referral_link"), QStringLiteral("https://127.0.0.1/invite")}};
        // Inserting over an existing key replaces it, so a test can pass its own referral_link.
        for (auto it = config.begin(); it != config.end(); ++it)
            values.insert(it.key(), it.value());
        app::RemoteConfig::instance().replace(values);
        startWithStoredSession();
        // Waits for a balance above zero, not just the session. A test that needs almost no points
        // therefore lowers the score after start().
        ASSERT_TRUE(spinUntil([&] { return users() && users()->isSignedIn() && users()->user()->point > 0; }));
        settle();
    }

    app::UserModel *users() const { return store<app::UserModel>(); }

    // Opens a page by route name, as the menus and buttons do, and waits until it shows.
    template <typename Page>
    Page *open(const QString &route, const std::optional<QVariantMap> &params = std::nullopt)
    {
        app::openRoute(route, app::rootNavigatorKey().currentContext(), {.params = params});
        Page *page = nullptr;
        // The result is not checked here: if the page never shows, the caller gets null and must
        // test for it.
        spinUntil([&] {
            page = topPage<Page>();
            return page && page->isVisible();
        });
        settle();
        return page;
    }
    template <typename Page>
    Page *topPage() const
    {
        Page *found = nullptr;
        // With several visible pages of one type, the last in child order wins.
        for (Page *page : root->findChildren<Page *>())
            if (page->isVisible())
                found = page;
        return found;
    }

    static void settle()
    {
        // Handling one event can post others, hence several rounds. It does not wait for timers or
        // replies; spinUntil is for those.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    static void click(QWidget *widget)
    {
        // A failed assertion leaves only click(), so the calling test runs on.
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // Clicks the button of that name once it shows: a page that rebuilds shows its new controls a moment
    // after it made them.
    void clickShown(const QString &name)
    {
        QPushButton *button = nullptr;
        // The condition also stores the button it finds; after a timeout it is null and click()
        // reports that.
        EXPECT_TRUE(spinUntil([&] { return (button = child(name)) != nullptr; })) << name.toStdString();
        click(button);
    }
    template <typename T = QPushButton>
    T *child(const QString &name) const
    {
        // Hidden widgets are skipped, so null means "not shown" as well as "not there". Tests rely
        // on this to see a control disappear.
        for (T *widget : root->window()->findChildren<T *>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }

    QList<app::AppDialog *> dialogs() const { return openDialogs(root->window()); }
    app::AppDialog *waitDialog()
    {
        app::AppDialog *found = nullptr;
        spinUntil([&] {
            const QList<app::AppDialog *> open = dialogs();
            // Takes the last open dialog, even one that was open before the call. To await a
            // particular one, poll its title or text.
            found = open.isEmpty() ? nullptr : open.last();
            return found != nullptr;
        });
        return found;
    }
    app::ConfirmDialog *waitConfirm()
    {
        app::ConfirmDialog *found = nullptr;
        spinUntil([&] {
            // A dialog object can still be a child after its layer closed, so only those in an
            // open layer count. When there is none, this spins until the timeout and returns null.
            for (app::ConfirmDialog *dialog : root->window()->findChildren<app::ConfirmDialog *>())
                if (app::isInOpenDialogLayer(dialog))
                    found = dialog;
            return found != nullptr;
        });
        return found;
    }
    static QString titleOf(const QWidget *dialog)
    {
        // No dialog or no title gives an empty string, which lets callers poll this without a null
        // check.
        auto *title = dialog ? dialog->findChild<QLabel *>(QStringLiteral("dialogTitle")) : nullptr;
        return title ? title->text() : QString();
    }
    static QString textOf(const app::AppDialog *dialog) { return dialog ? dialog->paragraphs().join('\n') : QString(); }
    void closeDialogs()
    {
        // There is no root if the test ended before start() built one.
        if (!root)
            return;
        for (app::AppDialog *dialog : dialogs())
            app::closeDialogLayer(dialog);
        for (app::ConfirmDialog *dialog : root->window()->findChildren<app::ConfirmDialog *>())
            if (app::isInOpenDialogLayer(dialog))
                app::closeDialogLayer(dialog);
        settle();
    }
    // The names of the routes on every navigator of the window: pages or popups.
    QStringList routeNames(bool popups) const
    {
        QStringList names;
        for (app::Navigator *navigator : root->window()->findChildren<app::Navigator *>())
            for (app::Route *route : popups ? navigator->popups() : navigator->pages())
                names.append(route->name());
        return names;
    }

    // The skin's name is the suffix: "referral-top" and "alias" give "referral-top-alias".
    void screenshot(const QString &name, const char *skin) { saveScreenshot(root.get(), name + QLatin1Char('-') + QLatin1String(skin)); }

    std::shared_ptr<fake::CatalogueEndpointState> catalogue = std::make_shared<fake::CatalogueEndpointState>();
};

}  // namespace mirrow::test
