#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "core/identity/device_context.h"
#include "core/router/app_navigation.h"
#include "core/router/router.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"

namespace mirrow::test {

// The two skins by the app id that selects them, for tests that run once per skin.
struct SkinCase {
    const char *appId;
    const char *skinName;
};
inline const SkinCase kSkinCases[] = {{"vesk", "alias"}, {"mirrow", "product"}};

inline std::string skinCaseName(const ::testing::TestParamInfo<SkinCase> &info) { return info.param.skinName; }

// Saves what `widget` shows as build/screenshots/<name>-<skin>.png for a person to look at.
inline void saveScreenshot(QWidget *widget, const QString &name, const QString &skin)
{
    test::saveScreenshot(widget, QStringLiteral("%1-%2").arg(name, skin));
}

// A window of the app's size with the theme of one skin and a router whose single page the test builds,
// so dialogs open in it as they do in the app. `appRoot`: its navigator is the app's root navigator, where
// code that finds its own place (the update check, the menus) opens dialogs and routes.
class KitWindow {
public:
    // `lend` gives the window what its root lends its tree (a navigation, say) before the page is built.
    explicit KitWindow(const QString &appId, std::function<QWidget *()> page = {}, bool appRoot = false,
                       const std::function<void(QWidget *host)> &lend = {})
        : m_page(page ? std::move(page) : [] { return new QWidget; })
    {
        app::setCurrentSkin(app::createSkin(appId));
        app::assets::clearCache();
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("kitWindow"));
        if (lend)
            lend(host.get());
        host->resize(420, 720);
        app::applyTheme(host.get());
        app::RouterConfig config;
        app::RouteDef home;
        home.path = QStringLiteral("/");
        home.name = QStringLiteral("home");
        home.builder = [this](const app::RouteState &) { return m_page(); };
        config.routes = {home};
        config.errorBuilder = [](const app::RouteState &) { return new QWidget; };
        if (appRoot)
            config.navigatorKey = &app::rootNavigatorKey();
        router = new app::Router(config, host.get());
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router->createView(host.get()));
        host->show();
        QApplication::processEvents();
    }

    ~KitWindow()
    {
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::setCurrentSkin(nullptr);
        app::assets::clearCache();
    }

    // Somewhere inside the window to open dialogs from.
    QWidget *context() const { return router->currentPage(); }
    int layers() const { return int(router->rootNavigator()->popups().size()); }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return host->findChild<T *>(name);
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    std::unique_ptr<QWidget> host;
    app::Router *router = nullptr;

private:
    std::function<QWidget *()> m_page;
};

}  // namespace mirrow::test
