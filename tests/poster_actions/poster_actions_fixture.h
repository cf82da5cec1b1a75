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
#include "core/router/store_providers.h"
#include "observability/locale_fakes.h"
#include "support/open_dialogs.h"
#include "support/screenshots.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"

namespace mirrow::test {

// The two skins by the app id that selects them.
struct PosterSkin {
    const char *appId;
    const char *name;
};
inline const PosterSkin kPosterSkins[] = {{"vesk", "alias"}, {"mirrow", "product"}};
inline std::string posterSkinName(const ::testing::TestParamInfo<PosterSkin> &info) { return info.param.name; }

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
    }

    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

    // The window, themed for the current skin, with the page's fields made and the model provided; the
    // widgets a test adds go into `column`, which scrolls as a page does.
    void openWindow(QSize size = {420, 760})
    {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("posterPage"));
        auto *providers = new app::StoreProviders(window.get());
        providers->provideExisting<app::UserModel>(users.get());
        auto *outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea(window.get());
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("posterPageContent"));
        column = new QVBoxLayout(content);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(12);
        scroll->setWidget(content);
        outer->addWidget(scroll);
        sender = new QLineEdit;
        message = new QPlainTextEdit;
        window->resize(size);
        app::applyTheme(window.get());
        window->setStyleSheet(QStringLiteral("QWidget#posterPageContent { background: %1; }")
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
    std::unique_ptr<app::UserModel> users;
    std::unique_ptr<QWidget> window;
    QVBoxLayout *column = nullptr;
    QLineEdit *sender = nullptr;
    QPlainTextEdit *message = nullptr;
};

}  // namespace mirrow::test
