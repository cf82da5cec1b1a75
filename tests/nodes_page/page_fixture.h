/*
 * Runs the app's root window inside a test, in the skin given by the test parameter, with helpers
 * to open routes, find widgets, click and save pictures. SetUp leaves root null: a test calls
 * startRoot() itself, after setting the configuration it wants, and the helpers that go through
 * root may be used only from then on. Opening, clicking and taking pictures run the pending events
 * through settle(), while waitFor() polls until a widget shows.
 */
#pragma once

#include <QApplication>
#include <QDir>
#include <QTest>

#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "nodes/nodes_fixture.h"
#include "startup/session_wiring.h"
#include "startup/store_wiring.h"
#include "support/fake_page_neighbours.h"
#include "support/fake_shell.h"
#include "support/screenshots.h"
#include "ui/root_app.h"
#include "ui/shell/dialogs/app_dialog_presenter.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"
#include "vpn/nodes/nodes_store.h"

namespace mirrow::test {

// The two skins by the app id that selects them.
struct SkinRun {
    const char *appId;
    const char *name;
};
inline const SkinRun kSkinRuns[] = {{"vesk", "alias"}, {"mirrow", "product"}};
inline std::string skinRunName(const ::testing::TestParamInfo<SkinRun> &info) { return info.param.name; }

// The app's real root view, router and stores over the app's services against the fake service on
// 127.0.0.1, already past start-up, in one skin. Pages open by route name as the app opens them.
class PageFixture : public NodesFixture, public ::testing::WithParamInterface<SkinRun> {
protected:
    void SetUp() override
    {
        NodesFixture::SetUp();
        app::resetAppNavigation();
        app::appInitialized().set();
    }

    void TearDown() override
    {
        // The root goes first and its deferred deletions are carried out next, while the skin its
        // widgets draw with is still set.
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::setCurrentSkin(nullptr);
        app::assets::clearCache();
        app::resetAppNavigation();
        NodesFixture::TearDown();
    }

    void startRoot()
    {
        // The skin is chosen and the cached assets dropped before the root is built, so no widget
        // starts with the previous run's pictures.
        app::setCurrentSkin(app::createSkin(QString::fromLatin1(GetParam().appId)));
        app::assets::clearCache();
        root = std::make_unique<app::RootApp>(withShell(pages.rootDependencies(), shell.dependencies()));
        app::connectRootStores(*root);
        root->resize(420, 720);
        root->show();
        settle();
    }

    app::UserModel *users() const { return root->stores()->read<app::UserModel>(); }
    app::NodesStore *nodes() const { return root->stores()->read<app::NodesStore>(); }

    void open(const QString &route, std::optional<QVariantMap> params = std::nullopt)
    {
        app::OpenRouteOptions options;
        options.params = std::move(params);
        app::openRoute(route, app::rootNavigatorKey().currentContext(), options);
        settle();
    }

    // The visible widget of type T named `name` (any when empty), once it shows.
    template <typename T>
    T *waitFor(const QString &name = {})
    {
        T *found = nullptr;
        spinUntil([&] {
            for (T *widget : root->findChildren<T *>(name))
                if (widget->isVisible()) {
                    found = widget;
                    return true;
                }
            return false;
        });
        return found;
    }

    void settle()
    {
        // Several passes, because handling one event can post another; the fixed number keeps a
        // running animation from holding the test here for good.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    void click(QWidget *widget, QPoint at = {})
    {
        ASSERT_NE(widget, nullptr);
        // A null point means the widget's centre. QPoint(0, 0) is null too, so the exact top left
        // corner cannot be clicked this way.
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        settle();
    }

    void screenshot(const QString &name)
    {
        settle();
        saveScreenshot(root.get(), QStringLiteral("%1-%2").arg(name, QString::fromLatin1(GetParam().name)));
    }

    FakeShell shell;
    FakePageNeighbours pages;
    // Declared after the shell and the pages that supply its dependencies, so it is destroyed
    // before them even if TearDown did not reset it.
    std::unique_ptr<app::RootApp> root;
};

}  // namespace mirrow::test
