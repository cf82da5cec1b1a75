/*
 * Puts a signed-in root view in front of a poster page, so that a test can drive the page and read
 * back its widgets, the stored preferences and the downloads folder. SetUp adds the poster routes,
 * lays the poster configuration over the current one and swaps in the test's folders and share
 * dialog; TearDown puts the dialog and the configuration back. A test calls startSignedIn first
 * and openPoster after it, since the route is opened from the root navigator's context.
 */
#pragma once

#include <QPlainTextEdit>
#include <QScrollArea>

#include "account_endpoints.h"
#include "account_manage/account_page_fixture.h"
#include "core/config/remote_config.h"
#include "core/router/router.h"
#include "poster_endpoints.h"
#include "poster_test_support.h"
#include "ui/posters/poster_share_actions.h"
#include "ui/posters/poster_text_editor.h"
#include "ui/posters/poster_view.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/message_bar.h"

namespace mirrow::test {

inline const std::string kPosterUpdatePath = "/api/v3/store_credit/poster/update";
inline const std::string kStoreCreditsPath = "/api/v3/store_credit/get";

// The real root view signed in as bob (uid 2001) against the fake service's account and poster endpoints,
// the posters steered by the fake service's configuration, a Pictures folder of the test's own and the
// share's dialog answered by the test. Parameterised by skin.
class PosterPageFixture : public AccountPageFixture, public ::testing::WithParamInterface<AccountSkin> {
protected:
    void SetUp() override
    {
        // Raw routes go in before the service starts.
        fake::addPosterEndpoints(service);
        AccountPageFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before more is built on it.
        ASSERT_FALSE(HasFatalFailure());
        fake::addAccountEndpoints(service, account);
        account->edit([](fake::AccountScenario &s) { s = fake::demoAccountScenario(); });
        saved = app::RemoteConfig::instance().values();
        // Starting from the current values keeps the keys the posters do not name; saved itself
        // stays unchanged for TearDown.
        app::RemoteConfig::Values values = saved;
        for (const auto &[key, value] : fake::posterConfigValues(service.baseUrl()))
            values.insert(QString::fromStdString(key), QString::fromStdString(value));
        values.insert("store_credit_link", "https://127.0.0.1/gift");
        values.insert("referral_link", "https://127.0.0.1/invite");
        values.insert("share_poster_link", "https://127.0.0.1/download");
        app::RemoteConfig::instance().replace(values);
        ASSERT_TRUE(pictures.isValid());
        folders = std::make_shared<PosterFolders>(pictures.path());
        platform::registry().provide<platform::FolderPaths>(folders);
        app::setPosterShareDesktop(share.desktop());
    }

    void TearDown() override
    {
        // A test that ended before it had a root view has no dialogs to close.
        if (root)
            closeDialogs();
        // The scripted callbacks point into share, a member of this fixture, so they must be gone
        // before the fixture is.
        app::setPosterShareDesktop(app::standardPosterShareDesktop());
        app::RemoteConfig::instance().replace(saved);
        AccountPageFixture::TearDown();
    }

    void startSignedIn()
    {
        startRoot(GetParam().appId);
        signIn();
    }

    template <typename Page>
    Page *openPoster(const QString &route, const QVariantMap &params)
    {
        app::OpenRouteOptions options;
        options.params = params;
        app::openRoute(route, app::rootNavigatorKey().currentContext(), options);
        Page *page = waitVisiblePage<Page>();
        // The pictures may still be loading when the page shows; without the wait, checks and
        // screenshots would race them. A null page is passed on for the caller to assert.
        if (page && page->poster())
            waitUntil([&] { return page->poster()->picturesSettled(); });
        settle();
        return page;
    }

    // The snack bar shown now; empty when there is none.
    QString snack() const
    {
        // A bar already given to deleteLater is still found as a child, so pending deletions run
        // first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<app::MessageBar *> bars = root->window()->findChildren<app::MessageBar *>();
        return bars.isEmpty() ? QString() : bars.last()->text();
    }

    std::optional<QString> storedPreference(const char *key) const { return preferences->prefsGetString(QString::fromLatin1(key)); }

    void typeMessage(app::PosterTextEditor *editor, const QString &text)
    {
        ASSERT_TRUE(editor);
        editor->setExpanded(true);
        settle();
        editor->messageField()->setFocus();
        // Typing goes after the text already there: "Hi" and then " Ann" reads "Hi Ann".
        editor->messageField()->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor->messageField(), text);
        settle();
    }

    // Scrolls the page so `widget` shows, for a screenshot of it.
    static void scrollTo(QWidget *widget)
    {
        // Only the nearest enclosing scroll area is scrolled; a widget outside one stays where it
        // is.
        for (QWidget *up = widget; up; up = up->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(up)) {
                area->ensureWidgetVisible(widget, 0, 20);
                break;
            }
        QApplication::processEvents();
    }

    app::Router *router() const { return app::Router::of(app::rootNavigatorKey().currentContext()); }

    QString shot(const char *what) const { return QStringLiteral("poster_%1_%2").arg(what, GetParam().name); }

    std::shared_ptr<fake::AccountEndpointState> account = std::make_shared<fake::AccountEndpointState>();
    app::RemoteConfig::Values saved;
    DownloadsFolder pictures;
    std::shared_ptr<PosterFolders> folders;
    ScriptedShareDesktop share;
};

}  // namespace mirrow::test
