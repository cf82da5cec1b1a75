#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "account/account_fixture.h"
#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "core/router/app_routes.h"
#include "core/router/route_names.h"
#include "core/router/router.h"
#include "core/router/store_providers.h"
#include "ui/shell/dialogs/app_dialog_presenter.h"
#include "observability/locale_fakes.h"
#include "ui/routes.h"
#include "startup/navigation_wiring.h"
#include "support/fake_navigation.h"
#include "support/open_dialogs.h"
#include "support/screenshots.h"
#include "ui/navigator_root_view.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"

namespace mirrow::test {
namespace {

// The case tables' rows print as their names. In the tests' own unnamed namespace, where their rows live.
template <typename Case>
    requires requires(const Case &c) { std::string_view(c.name); }
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

}  // namespace

// The two skins by the app id that selects them.
struct PosterSkin {
    const char *appId;
    const char *name;
};
inline const PosterSkin kPosterSkins[] = {{"vesk", "alias"}, {"mirrow", "product"}};
inline std::string posterSkinName(const ::testing::TestParamInfo<PosterSkin> &info) { return info.param.name; }
inline void PrintTo(const PosterSkin &skin, std::ostream *out) { *out << skin.name; }

// A poster page's stand-in: a themed window with the page's two text fields, a signed-in user model
// provided to everything in it, and the fake service's account endpoints behind that model on 127.0.0.1.
// The server translation table holds what a test puts there over the built-in one.
class PosterActionsTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        app::LocaleModel::resetInstance();
        app::LocaleModel &locale = app::LocaleModel::instance();
        locale.setSectionMarks(nullptr);
        locale.setTranslationSource(translations);
        const AsyncEvent ready = locale.ready();
        ASSERT_TRUE(spinUntil([&] { return ready.isSet(); }));
        users = signedInModel();
        app::resetAppNavigation();
        platform::registry().provide<platform::DeepLinks>(deepLinks);
        navigation.lendProgramSession(app::uiNavigationDependencies());
        app::installPageServices();
    }

    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::resetAppNavigation();
        users.reset();
        AccountTest::TearDown();
        app::LocaleModel::resetInstance();
        app::setCurrentSkin(nullptr);
    }

    void useSkin(const char *appId) { app::setCurrentSkin(app::createSkin(QString::fromLatin1(appId))); }

    // Makes the server table of the current language hold exactly these keys (over the built-in one).
    void holdTexts(const app::TranslationTable &table)
    {
        app::LocaleModel &locale = app::LocaleModel::instance();
        translations->tables[locale.language()] = table;
        runTask(locale.refreshTranslations(locale.language()));
    }

    // The window, themed for the current skin, with the page's fields made and the model provided: the
    // router's first page is the stand-in, so dialogs open over it as over any page. The widgets a test
    // adds go into `column`, which scrolls as a page does.
    void openWindow(QSize size = {420, 760})
    {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("posterWindow"));
        auto *providers = new app::StoreProviders(window.get());
        providers->provideExisting<app::UserModel>(users.get());
        navigation.lendTo(window.get());
        auto *page = new QScrollArea;
        page->setObjectName(QStringLiteral("posterPage"));
        page->setWidgetResizable(true);
        page->setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("posterPageContent"));
        column = new QVBoxLayout(content);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(12);
        page->setWidget(content);
        app::AppPages pages;
        pages.pages.insert(app::kInitRoute, [page = QPointer<QWidget>(page)](const app::RoutePage &) -> QWidget * {
            return page;
        });
        router = app::createAppRouter(pages, window.get());
        auto *outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(router->createView(window.get()));
        sender = new QLineEdit;
        message = new QPlainTextEdit;
        window->resize(size);
        app::applyTheme(window.get());
        content->setStyleSheet(QStringLiteral("QWidget#posterPageContent { background: %1; }")
                                   .arg(app::cssColour(app::Skin::current().pageBackgroundColour())));
    }

    void show()
    {
        column->addStretch(1);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
    }

    void closeDialogs()
    {
        for (app::AppDialog *dialog : openDialogs(window.get()))
            app::closeDialogLayer(dialog);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<FakeTranslationSource> translations = std::make_shared<FakeTranslationSource>();
    // On the app's root view with the kit's dialogs, as the root view's navigation shows.
    FakeNavigation navigation{app::appRootView(), &app::kitDialogPresenter()};
    std::unique_ptr<app::UserModel> users;
    std::shared_ptr<FakeDeepLinks> deepLinks = std::make_shared<FakeDeepLinks>();
    std::unique_ptr<QWidget> window;
    app::Router *router = nullptr;
    QVBoxLayout *column = nullptr;
    QLineEdit *sender = nullptr;
    QPlainTextEdit *message = nullptr;
};

}  // namespace mirrow::test
