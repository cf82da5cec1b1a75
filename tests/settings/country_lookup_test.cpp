// The country page's automatic switch over the real public-address detector, against the fake public
// address services over TLS answering late or with nothing, in both skins.
#include "account_manage/account_page_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "core/i18n/locale_model.h"
#include "fake_public_ip_services.h"
#include "fake_stun_server.h"
#include "ui/locale/country_page.h"
#include "ui/shell/widgets/bottom_sheet.h"
#include "ui/signup/phone_country_dialog.h"
#include "ui/shell/widgets/progress_spinner.h"
#include "ui/shell/widgets/toggle_switch.h"
#include "vpn/public_ip/public_ip_detector.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;

// The fixture owns the fakes and the detector, while the page borrows the detector through a
// callback. The order of the steps in SetUp and TearDown follows from that.
class CountryLookupTest : public AccountPageFixture, public ::testing::WithParamInterface<AccountSkin> {
protected:
    void SetUp() override
    {
        AccountPageFixture::SetUp();
        // A failed assertion in the base SetUp returns from that function only, so this one has to
        // stop by itself.
        ASSERT_FALSE(HasFatalFailure());
        // No STUN answer: the address comes from the echo service, so every lookup shows in its count.
        stun.setAnswer(fake::StunAnswer::Silent);
        ASSERT_GT(stun.start(), 0);
        ASSERT_GT(services.start(), 0);
        // The fake services sign with their own authority, which must be trusted before the first
        // request or the TLS handshake would be refused.
        trustPem(services.caPem());
        const QString base = qs(services.baseUrl());
        // The addresses are known only once both fakes run, so the settings come after the starts
        // and before the detector is made.
        writeSettings({{"publicIp/echo_url", base + "/echo"},
                       {"publicIp/country_url", base},
                       {"publicIp/summary_url", base + "/json"},
                       {"publicIp/stun_servers", QStringLiteral("127.0.0.1:%1").arg(stun.port())}});
        startRoot(GetParam().appId);
        // The locale model is one instance for the whole process, so what an earlier test left in
        // it is cleared here.
        app::LocaleModel &locale = app::LocaleModel::instance();
        locale.setCountryAutomatic(false);
        locale.setChosenCountry(QString());
        locale.setDetectedCountry(QString());
        detector = std::make_unique<app::PublicIpDetector>([] { return false; });
        // The STUN fake stays silent, so a lookup has to wait for this timeout before it turns to
        // the echo service; a short one keeps the tests quick.
        detector->setStunBaseTimeout(100ms);
    }

    void TearDown() override
    {
        // The page goes before the detector its callback points to. The pointer is null if the
        // page is already gone, and deleting null does nothing.
        delete page;
        // The services first: a held answer is cut short, so the detector's last request ends.
        services.stop();
        // Gives a detection that is still running up to ten seconds to end before its detector is
        // destroyed.
        waitUntil([&] { return !detector->detectionPending(); }, 10s);
        detector.reset();
        stun.stop();
        AccountPageFixture::TearDown();
    }

    app::CountryPage *makePage()
    {
        app::CountryPage::Services pageServices;
        pageServices.tunnelUp = [] { return false; };
        app::PublicIpDetector *lookups = detector.get();
        // The lambda hands on the detector's task and is not a coroutine itself, so no suspended
        // frame depends on its capture.
        pageServices.refreshPublicCountry = [lookups] { return lookups->refreshPublicCountry(); };
        page = new app::CountryPage(pageServices, app::rootNavigatorKey().currentContext());
        page->resize(root->size());
        page->show();
        settle();
        return page;
    }

    QString shot(const char *what) const { return QStringLiteral("settings_country_%1_%2").arg(what, GetParam().name); }

    fake::FakeStunServer stun;
    fake::FakePublicIpServices services;
    std::unique_ptr<app::PublicIpDetector> detector;
    QPointer<app::CountryPage> page;
};

TEST_P(CountryLookupTest, ALateAnswerIsAdoptedAndTogglingMeanwhileStartsNoSecondLookup)
{
    // The delay leaves time to see the spinner and to click twice more before the answer comes.
    services.setAnswers(fake::PublicIpAnswers::late(1500ms));
    app::LocaleModel &locale = app::LocaleModel::instance();
    makePage();
    EXPECT_EQ(page->countryName()->text(), app::translate("not_applicable"));

    click(page->automaticSwitch());
    EXPECT_TRUE(locale.countryAutomatic());
    EXPECT_TRUE(page->automaticSwitch()->isChecked());
    EXPECT_TRUE(page->lookupSpinner()->isVisible()) << "the lookup shows while it runs";
    // The request must have reached the service before the switch is touched again, or the clicks
    // below would not fall into a running lookup.
    EXPECT_TRUE(waitUntil([&] { return services.calls("/echo") == 1; }, 10s));
    saveScreenshot(root->window(), shot("looking_up"));

    // Off and on again while the answer is held back: the running lookup goes on alone.
    click(page->automaticSwitch());
    EXPECT_FALSE(locale.countryAutomatic());
    EXPECT_FALSE(page->lookupSpinner()->isVisible());
    click(page->automaticSwitch());
    EXPECT_TRUE(locale.countryAutomatic());

    EXPECT_TRUE(waitUntil([&] { return !page->lookingUp(); }, 20s));
    EXPECT_EQ(services.calls("/echo"), 1) << "one lookup for both turns";
    EXPECT_EQ(locale.detectedCountry(), "JP");
    // The service's code is in upper case and the chosen one is compared in lower case, so this
    // check does not depend on how the choice is spelled.
    EXPECT_EQ(locale.chosenCountry().toLower(), "jp") << "automatic: the detected country is the chosen one";
    EXPECT_EQ(page->countryName()->text(), "Japan") << "the open page shows the late answer";
    EXPECT_FALSE(page->lookupSpinner()->isVisible());
    EXPECT_FALSE(page->countryRow()->isEnabled());
    saveScreenshot(root->window(), shot("detected_late"));
}

TEST_P(CountryLookupTest, AnEmptyAnswerLeavesTheCountryUnknown)
{
    services.setAnswers(fake::PublicIpAnswers::empty());
    app::LocaleModel &locale = app::LocaleModel::instance();
    makePage();

    click(page->automaticSwitch());
    // Both conditions are needed: a request counted at the service does not mean that the page has
    // handled its answer.
    EXPECT_TRUE(waitUntil([&] { return services.calls("/json") == 1 && !page->lookingUp(); }, 20s))
        << "the echo service knew no address, so the summary service was asked, and the lookup ended";
    settle();
    EXPECT_TRUE(locale.countryAutomatic()) << "the switch stays on";
    EXPECT_TRUE(page->automaticSwitch()->isChecked());
    EXPECT_EQ(locale.detectedCountry(), QString());
    EXPECT_EQ(locale.chosenCountry(), QString());
    EXPECT_EQ(page->countryName()->text(), app::translate("not_applicable"));
    EXPECT_FALSE(page->lookupSpinner()->isVisible()) << "no spinner left turning";
    EXPECT_TRUE(dialogs().isEmpty()) << "a detection that finds nothing says nothing";

    // Turning it on again asks again.
    click(page->automaticSwitch());
    // The click before turned the switch off. No lookup is running now and the country is still
    // unknown, so this one starts a second lookup, unlike in the late-answer test, where the
    // running one is shared.
    click(page->automaticSwitch());
    EXPECT_TRUE(waitUntil([&] { return services.calls("/json") == 2 && !page->lookingUp(); }, 20s));
    EXPECT_EQ(locale.chosenCountry(), QString());
}

TEST_P(CountryLookupTest, TheCountryListRisesAsASheetAcrossTheWindow)
{
    app::LocaleModel::instance().setChosenCountry("jp");
    makePage();
    // SetUp left the automatic choice off, so the row is enabled and takes the click.
    click(page->countryRow());
    auto *sheet = page->window()->findChild<app::PhoneCountryDialog *>();
    ASSERT_TRUE(sheet);
    auto *panel = qobject_cast<app::BottomSheet *>(sheet->parentWidget());
    ASSERT_TRUE(panel);
    // The sheet moves while it rises, so its place is measured only after it has come to rest.
    EXPECT_TRUE(waitUntil([&] { return panel->risen(); }));
    const QRect inWindow(panel->mapTo(page->window(), QPoint(0, 0)), panel->size());
    EXPECT_EQ(inWindow.width(), page->window()->width());
    EXPECT_EQ(inWindow.bottom(), page->window()->rect().bottom());
    EXPECT_GT(inWindow.top(), 0) << "the page stays in sight above it";
    EXPECT_GE(inWindow.height(), sheet->sizeHint().height()) << "the list is not cut";
    type(sheet->searchField(), "united");
    // The search goes by name, and "united" fits several countries, so the list is checked for one
    // of them and not for an exact result.
    EXPECT_TRUE(sheet->shownCountries().contains("gb"));
    saveScreenshot(root->window(), shot("sheet_searching"));

    // A tap above the sheet closes it without a pick.
    QPointer<app::BottomSheet> shown(panel);
    // The point lies halfway up the gap above the sheet, in the coordinates of its parent. With
    // the sheet's top at 200 the tap lands at 100.
    QTest::mouseClick(panel->parentWidget(), Qt::LeftButton, {}, QPoint(panel->x() + panel->width() / 2, panel->y() / 2));
    // A closed sheet may be deleted or merely hidden. The QPointer reads as null in the first
    // case, so the wait accepts either.
    EXPECT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
    EXPECT_EQ(app::LocaleModel::instance().chosenCountry(), "jp");
}

INSTANTIATE_TEST_SUITE_P(Skins, CountryLookupTest, ::testing::ValuesIn(kAccountSkins), accountSkinName);

}  // namespace
}  // namespace mirrow::test
