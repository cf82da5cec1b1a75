// A first start as a user meets it, with the kit's own dialogs: the consent dialog over the splash, the
// keyboard while it is up, a host reload or a page asked for meanwhile, and Esc on the home screen after.
#include "splash_fixture.h"

#include "core/prefs/privacy_agreement.h"
#include "ui/shell/tree_navigation.h"

namespace mirrow::test {
namespace {

class FirstStartTest : public SplashFlowTest {
protected:
    // The start with the kit's dialogs, up to its consent dialog.
    app::ConfirmDialog *startToConsent()
    {
        dialogs = &app::kitDialogPresenter();
        start();
        app::ConfirmDialog *consent = nullptr;
        spinUntil([&] {
            const QList<app::ConfirmDialog *> shown = shownConsents();
            consent = shown.isEmpty() ? nullptr : shown.first();
            return consent && consent->confirmButton() && consent->confirmButton()->isVisible();
        });
        return consent;
    }
    QList<app::ConfirmDialog *> shownConsents() const
    {
        QList<app::ConfirmDialog *> shown;
        for (app::ConfirmDialog *dialog : root->findChildren<app::ConfirmDialog *>())
            if (dialog->isVisible())
                shown.append(dialog);
        return shown;
    }
    int shownSplashes() const
    {
        const QList<app::LoadingPage *> pages = root->findChildren<app::LoadingPage *>();
        return int(std::count_if(pages.begin(), pages.end(), [](QWidget *page) { return page->isVisible(); }));
    }
    static QWidget *layerOf(QWidget *dialog) { return dialog ? dialog->parentWidget() : nullptr; }
    // Waits `span` while the event loop runs, and says whether more than one consent dialog showed meanwhile.
    bool twoConsentsWithin(std::chrono::milliseconds span)
    {
        bool two = false;
        spinUntil([&] {
            two = two || shownConsents().size() > 1;
            return false;
        }, span);
        return two;
    }
    void pressEscape(int times)
    {
        for (int press = 0; press < times; ++press) {
            QWidget *target = QApplication::focusWidget();
            QTest::keyClick(target && root->isAncestorOf(target) ? target : root.get(), Qt::Key_Escape);
            spinUntil([] { return false; }, std::chrono::milliseconds(50));
        }
    }
    // Home is the only page left and nothing pops it; no splash and no consent show under or over it.
    void expectHomeAtTheBottom()
    {
        EXPECT_EQ(root->router()->currentState().name, "home");
        EXPECT_FALSE(root->router()->canPop());
        EXPECT_EQ(shownSplashes(), 0);
        EXPECT_TRUE(shownConsents().isEmpty()) << "a consent dialog is still open";
    }
};

// A first start as a user meets it: the privacy dialog the kit draws, agreed with its button. Home is
// then the bottom of the stack: Esc pressed again and again leaves it there, with no splash and no second
// consent under it.
TEST_F(SplashFlowTest, EscOnTheFirstHomeAfterConsentGoesNowhere)
{
    dialogs = &app::kitDialogPresenter();
    start();
    app::ConfirmDialog *consent = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        consent = root->findChild<app::ConfirmDialog *>();
        return consent && consent->isVisible() && consent->confirmButton();
    }));
    screenshot(root.get(), QStringLiteral("splash_consent"));
    QTest::mouseClick(consent->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(reachedHome());
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    for (int press = 0; press < 4; ++press) {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target && root->isAncestorOf(target) ? target : root.get(), Qt::Key_Escape);
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    EXPECT_EQ(root->router()->currentState().name, "home");
    EXPECT_FALSE(root->router()->canPop());
    const auto loading = root->findChildren<app::LoadingPage *>();
    EXPECT_TRUE(std::none_of(loading.begin(), loading.end(), [](QWidget *page) { return page->isVisible(); }));
    const auto consents = root->findChildren<app::ConfirmDialog *>();
    EXPECT_TRUE(std::none_of(consents.begin(), consents.end(), [](QWidget *d) { return d->isVisible(); }))
        << "a consent dialog is still open";
    screenshot(root.get(), QStringLiteral("splash_home_after_esc"));
}

// Moving through the consent dialog with Tab or Backtab never reaches the splash beneath its shade (its
// app bar's host buttons): a key pressed there would start what the user cannot see.
TEST_F(FirstStartTest, TabAndBacktabStayInTheConsentDialog)
{
    app::ConfirmDialog *consent = startToConsent();
    ASSERT_NE(consent, nullptr);
    QWidget *layer = layerOf(consent);
    ASSERT_NE(layer, nullptr);
    // The splash's own controls, which the shade covers.
    QList<QWidget *> covered;
    for (QWidget *widget : root->findChildren<QWidget *>())
        if (widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus) && !layer->isAncestorOf(widget) &&
            widget != layer)
            covered.append(widget);
    ASSERT_FALSE(covered.isEmpty()) << "the splash shows no control under the consent dialog";
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int press = 0; press < 8; ++press) {
            QWidget *target = QApplication::focusWidget();
            QTest::keyClick(target && root->isAncestorOf(target) ? target : layer, key);
            QWidget *focused = QApplication::focusWidget();
            ASSERT_TRUE(focused == layer || layer->isAncestorOf(focused))
                << "press " << press << " of " << (key == Qt::Key_Tab ? "Tab" : "Backtab") << " reached "
                << (focused ? focused->metaObject()->className() : "nothing") << " "
                << (focused ? focused->objectName().toStdString() : std::string());
        }
    }
    // The keyboard's usual keys on whatever it stopped at start nothing beneath either.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(app::reacquireBusy());
    EXPECT_EQ(shownConsents().size(), 1);
    screenshot(root.get(), QStringLiteral("first_start_consent_keyboard"));
}

// The splash warns that the service cannot be reached while discovery looks for a host; by the time the
// consent dialog asks, a host has answered and the warning (which starts a host reload) has gone.
TEST_F(FirstStartTest, TheSplashsUnreachableWarningGoesOnceAHostAnswers)
{
    // As a start with a saved host list meets it: a base address, not yet confirmed.
    auto &hosts = app::HostRegistry::instance();
    hosts.setBaseUrl(QString::fromStdString(service.baseUrl()));
    hosts.setHostConfirmed(false);
    const auto warningShown = [&] {
        const QList<QWidget *> warnings = root->findChildren<QWidget *>(QStringLiteral("host_warning_sign"));
        return std::any_of(warnings.begin(), warnings.end(), [](QWidget *w) { return w->isVisible(); });
    };
    dialogs = &app::kitDialogPresenter();
    start();
    ASSERT_TRUE(spinUntil([&] { return shownSplashes() == 1; }));
    EXPECT_TRUE(warningShown()) << "no warning while no host is confirmed";
    ASSERT_TRUE(spinUntil([&] { return !shownConsents().isEmpty(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(hosts.hostConfirmed());
    EXPECT_FALSE(warningShown());
    screenshot(root.get(), QStringLiteral("first_start_consent"));
}

// A host reload asked for while the start's consent dialog is up (the splash's host button) finds the
// consent missing too: it waits for the same dialog instead of showing a second one, and one Agree leads
// home, with home the bottom of the stack.
TEST_F(FirstStartTest, AHostReloadDuringTheConsentAsksNoSecondTime)
{
    ASSERT_NE(startToConsent(), nullptr);
    auto reload = app::reacquireHost(splashDependencies());
    app::AppDialog *success = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        for (app::AppDialog *dialog : root->findChildren<app::AppDialog *>())
            if (dialog->isVisible())
                success = dialog;
        return success != nullptr;
    }, std::chrono::seconds(20))) << "the reload never ended";
    ASSERT_NE(success->button(), nullptr);
    QTest::mouseClick(success->button(), Qt::LeftButton);
    // The reload asks for the consent a second after its own dialog.
    EXPECT_FALSE(twoConsentsWithin(std::chrono::milliseconds(1600)));
    const QList<app::ConfirmDialog *> consents = shownConsents();
    ASSERT_EQ(consents.size(), 1);
    screenshot(root.get(), QStringLiteral("first_start_consent_after_reload"));
    QTest::mouseClick(consents.first()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(reachedHome());
    ASSERT_TRUE(spinUntil([] { return !app::reacquireBusy(); }, std::chrono::seconds(5)));
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    pressEscape(4);
    expectHomeAtTheBottom();
    EXPECT_TRUE(app::isPrivacyPolicyAgreed());
}

// A page asked for while the start's consent dialog is up (a link or a notification's tap) lands on the
// splash that already shows, as every page does before the start is done: no second splash, so no second
// start with a consent of its own, and nothing under home to go back to.
TEST_F(FirstStartTest, APageAskedForDuringTheConsentStartsNoSecondSplash)
{
    ASSERT_NE(startToConsent(), nullptr);
    for (const char *route : {"setting", "store", "init"}) {
        app::openRoute(QString::fromLatin1(route), app::rootNavigatorKey().currentContext());
        EXPECT_FALSE(twoConsentsWithin(std::chrono::milliseconds(300))) << route;
        EXPECT_EQ(root->router()->currentState().name, "init") << route;
    }
    EXPECT_EQ(shownSplashes(), 1);
    const QList<app::ConfirmDialog *> consents = shownConsents();
    ASSERT_EQ(consents.size(), 1);
    QTest::mouseClick(consents.first()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(reachedHome());
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(twoConsentsWithin(std::chrono::milliseconds(500)));
    pressEscape(4);
    expectHomeAtTheBottom();
    screenshot(root.get(), QStringLiteral("first_start_home_after_early_pages"));
}

}  // namespace
}  // namespace mirrow::test
