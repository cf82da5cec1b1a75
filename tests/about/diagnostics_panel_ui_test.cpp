// The administrators' diagnostics panel on the about page, against hosts and a public page on 127.0.0.1.
#include "about/about_fixture.h"

#include <QAbstractAnimation>
#include <QTcpServer>
#include <QTimer>

#include "api/hosts/built_in_hosts.h"
#include "api/hosts/host_registry.h"
#include "core/identity/device_context.h"
#include "core/identity/launch_params.h"
#include "support/case_names.h"
#include "ui/about/diagnostics_rows.h"
#include "ui/network_checks/dns_speed_test_panel.h"
#include "ui/network_checks/port_check_button.h"

namespace mirrow::test {
namespace {

// One input for app::sourceWithAge together with what its text must end with. The time is held as
// an age, not a date, and the test turns it into a date by counting back from a fixed "now".
struct AgeCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char *name;
    QString source;
    // Unset means that no time is known, which is a different case from an age of 0 seconds.
    std::optional<qint64> secondsAgo;
    QString ending;  // what the text ends with; the whole text when there is no time
};

// Ages are cut down to the whole unit, never rounded up: 5 * 60 + 59 = 359 s is still "5m", 90 *
// 60 = 5400 s is "1h", and 3 * 86400 + 7200 = 266400 s, three days and two hours, is "3d".
const AgeCase kAgeCases[] = {
    {"nothing", {}, std::nullopt, {}},
    {"source_alone", QStringLiteral("stun"), std::nullopt, QStringLiteral("stun")},
    {"seconds", QStringLiteral("stun"), 42, QStringLiteral(" (42s ago)")},
    {"minutes", QStringLiteral("ipapi"), 5 * 60 + 59, QStringLiteral(" (5m ago)")},
    {"ninety_minutes", QStringLiteral("ipapi"), 90 * 60, QStringLiteral(" (1h ago)")},
    {"days", QStringLiteral("cache"), 3 * 86400 + 7200, QStringLiteral(" (3d ago)")},
};

class SourceWithAgeTest : public ::testing::TestWithParam<AgeCase> {};

TEST_P(SourceWithAgeTest, TheAgeIsInTheLargestWholeUnit)
{
    const AgeCase &age = GetParam();
    // A fixed moment in UTC keeps the expected ages independent of the clock of the machine that
    // runs the test.
    const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    std::optional<QDateTime> learned;
    // The age is negated to go back in time: 42 gives 11:59:18 on the same day.
    if (age.secondsAgo)
        learned = now.addSecs(-*age.secondsAgo);
    const QString text = app::sourceWithAge(age.source, learned, now);
    // Without a time there is neither stamp nor age, so the whole text is compared: the source
    // alone, or nothing when the source is empty too.
    if (!learned) {
        EXPECT_EQ(text, age.ending);
        return;
    }
    EXPECT_TRUE(text.endsWith(age.ending)) << text.toStdString();
    // The stamp is expected in local time although the moment was built in UTC. Converting it here
    // the same way lets the test pass in any time zone.
    const QString stamp = learned->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_TRUE(text.startsWith(age.source + QStringLiteral(" \u00b7 ") + stamp)) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ages, SourceWithAgeTest, ::testing::ValuesIn(kAgeCases),
                         [](const auto &test) { return std::string(test.param.name); });

// Runs each test once per account skin. SetUp brings the process-wide registries into a known
// state before the root view exists, and the tests then open the panel as an administrator through
// openPanel().
class DiagnosticsPanelTest : public AboutFixture, public ::testing::WithParamInterface<AccountSkin> {
protected:
    void SetUp() override
    {
        AboutFixture::SetUp();
        // A fatal assertion inside the base SetUp only returns from that function, so its failure
        // has to be asked for here before going on.
        ASSERT_FALSE(HasFatalFailure());
        // Launch parameters and the device context outlive a single test. They are emptied so that
        // the facts test finds the "launchParamsEmpty" label and an empty device UUID, whatever
        // ran before.
        app::LaunchParams::values().clear();
        app::DeviceContext::current().systemGUID.clear();
        app::DeviceContext::current().rawInfo = {{QStringLiteral("model"), QStringLiteral("Test-Mac")}};
        auto &registry = app::HostRegistry::instance();
        // Only the slow and the failing host become known hosts here. The healthy one is left out,
        // so a list that holds it must have got it from somewhere else.
        registry.addKnownHost(qs(hosts.slow()));
        registry.addKnownHost(qs(hosts.failing()));
        // The published page puts its host block between the same opening and closing marks that
        // the app itself defines. It is the only needle page set, which is why the needle test can
        // take the first one.
        registry.setNeedlePages({qs(hosts.publishPage(kTestStorageKey, app::hostBlockOpening().toStdString(),
                                                      app::hostBlockClosing().toStdString()))});
        registry.setLimits({std::chrono::milliseconds(4000), std::chrono::milliseconds(8000)});
    }

    // Signs in before opening the page, because the panel is there for the admin role only.
    // Returns null when the page did not show or has no panel, so callers assert the result before
    // using it.
    app::DiagnosticsPanel *openPanel()
    {
        startRoot(GetParam().appId);
        signInAs(kStaffRoles[2]);
        app::AboutPage *page = openAbout();
        return page ? page->diagnosticsPanel() : nullptr;
    }

    // The row of `host` in the panel's lists; the first one when several lists hold it.
    static QWidget *hostRow(app::DiagnosticsPanel *panel, const QString &host, const char *kind = "hostListRow")
    {
        // Hidden rows are skipped, since a redraw may leave a row that is not on screen. The
        // result can therefore be null for a moment, and tests that act on a row poll for it
        // instead of asking once.
        for (QWidget *row : panel->findChildren<QWidget *>(QString::fromLatin1(kind)))
            if (row->property("host").toString() == host && row->isVisible())
                return row;
        return nullptr;
    }

    // Finds the row by its accessible name and reads the accessible name of its value label. A
    // missing row yields "<no row>", so that it can't pass for a fact whose value is empty, as the
    // device UUID's is.
    static QString factValue(app::DiagnosticsPanel *panel, const QString &label)
    {
        for (QWidget *row : panel->findChildren<QWidget *>(QStringLiteral("diagnosticsRow")))
            if (row->accessibleName() == label && row->isVisible())
                if (auto *value = row->findChild<QLabel *>(QStringLiteral("factValue")))
                    return value->accessibleName();
        return QStringLiteral("<no row>");
    }

    // The skin's name is part of the file name, otherwise the runs for the different skins would
    // overwrite each other's pictures.
    QString shot(const char *what) const { return QStringLiteral("about_%1-%2").arg(QLatin1String(what), QLatin1String(GetParam().name)); }

    // Built with the fixture and destroyed after TearDown, so the hosts still answer while the
    // root view is being taken down.
    fake::StaffHosts hosts;
};

TEST_P(DiagnosticsPanelTest, FactsListTheInstallationAndTheEmptyUuidHashesAsTheEmptyText)
{
    app::DiagnosticsPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(factValue(panel, QStringLiteral("App")), app::AppIdentity::app());
    EXPECT_EQ(factValue(panel, QStringLiteral("Default App")), QStringLiteral("vesk"));
    EXPECT_EQ(factValue(panel, QStringLiteral("Native Device UUID")), QString());
    EXPECT_EQ(factValue(panel, QStringLiteral("Native Device UUID md5")), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(factValue(panel, QStringLiteral("Core")), QStringLiteral("N/A")) << "no tunnel core answers here";
    EXPECT_EQ(factValue(panel, QStringLiteral("model")), QStringLiteral("Test-Mac"));
    auto *empty = panel->findChild<QLabel *>(QStringLiteral("launchParamsEmpty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), app::translate(QStringLiteral("clipboard_data_empty"), QStringLiteral("-- No Data --")));
    // The field starts with the base URL in use, while the placeholder offers the first known
    // host.
    EXPECT_EQ(panel->hostField()->text(), app::HostRegistry::instance().baseUrl());
    EXPECT_EQ(panel->hostField()->placeholderText(), app::HostRegistry::instance().knownHosts().first());
    // Every built-in host and page has its row with a test button.
    for (const QString &host : app::builtInHosts() + app::builtInPages())
        EXPECT_TRUE(hostRow(panel, host) && hostRow(panel, host)->findChild<QWidget *>(QStringLiteral("testButton")))
            << host.toStdString();
    scrollTo(panel->applyButton());
    saveScreenshot(root->window(), shot("admin_panel"));

    // Another language redraws the forms' texts and keeps what was typed.
    panel->needleField()->setText(QStringLiteral("https://typed.example/page"));
    // As the languages page's switch ends: the language set, then the listeners told.
    app::LocaleModel::instance().applyLanguage(QStringLiteral("zh_hans"));
    app::LocaleModel::instance().notifyListeners();
    settle();
    EXPECT_EQ(panel->applyButton()->text(), app::translate(QStringLiteral("brain_change")));
    // The literal proves that the language really changed: the comparison above would also hold if
    // both sides had stayed English.
    EXPECT_EQ(panel->applyButton()->text(), QString::fromUtf8("应用"));
    EXPECT_EQ(panel->needleField()->text(), QStringLiteral("https://typed.example/page"));
    // The locale model is shared by the whole process, so English is put back for the tests that
    // follow.
    app::LocaleModel::instance().applyLanguage(QStringLiteral("en"));
    app::LocaleModel::instance().notifyListeners();
}

// A running host test keeps the 3 s refresh going and shows a spinner in every list that holds the host;
// once it has ended the refresh stops, and nothing on the page keeps running.
TEST_P(DiagnosticsPanelTest, TheStatusRefreshRunsOnlyWhileAHostTestRuns)
{
    app::DiagnosticsPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    // The refresh must be seen stopped first, otherwise finding it running after the click below
    // would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return !panel->statusRefreshRunning(); }, std::chrono::seconds(10)))
        << "with no test running the first tick stops the refresh";
    // Every staff tool is on the page: the ones of the administrators and those of the testers.
    app::AboutPage *about = nullptr;
    // Climbs from the panel to the page around it. The cast gives null for every other parent, so
    // the loop ends at the first AboutPage or at the top.
    for (QWidget *up = panel; up && !about; up = up->parentWidget())
        about = qobject_cast<app::AboutPage *>(up);
    ASSERT_TRUE(about);
    EXPECT_TRUE(qobject_cast<app::DnsSpeedTestPanel *>(about->dnsSpeedTestPanel()));
    EXPECT_TRUE(qobject_cast<app::PortCheckButton *>(about->portCheckButton()));
    QWidget *page = about;
    // Looks through all descendants of the page, so a timer or animation left running by any of
    // the staff tools is found, not only the panel's own.
    const auto everythingIdle = [&] {
        for (QTimer *timer : page->findChildren<QTimer *>())
            if (timer->isActive())
                return false;
        for (QAbstractAnimation *animation : page->findChildren<QAbstractAnimation *>())
            if (animation->state() == QAbstractAnimation::Running)
                return false;
        return true;
    };
    EXPECT_TRUE(waitUntil(everythingIdle, std::chrono::seconds(5))) << "an idle about page runs no timer";

    const QString slow = qs(hosts.slow());
    QWidget *row = nullptr;
    // A redraw shows its new rows on the next turn of the event loop.
    ASSERT_TRUE(waitUntil([&] { return (row = hostRow(panel, slow)) != nullptr; }));
    click(row->findChild<QWidget *>(QStringLiteral("testButton")));
    // Checked right after the click, without waiting: the press itself has to start the refresh.
    EXPECT_TRUE(panel->statusRefreshRunning());
    QWidget *status = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (status = hostRow(panel, slow, "hostStatusRow")) != nullptr; }));
    // The status is 0 while the test runs and -1 once it has failed, as awaited below.
    EXPECT_EQ(status->property("status").toInt(), 0);
    // The refresh redraws the rows: read the one on screen once it is there, never a row just replaced.
    EXPECT_TRUE(waitUntil([&] {
        QWidget *busy = hostRow(panel, slow);
        return busy && busy->findChild<QWidget *>(QStringLiteral("hostBusy")) &&
               !busy->findChild<QWidget *>(QStringLiteral("testButton"));
    })) << "the tested host's row shows it busy, without its test button";
    scrollTo(status);
    saveScreenshot(root->window(), shot("host_test_running"));

    // The slow host is released only after the busy state has been checked and pictured, so its
    // answer can't end the test too early.
    hosts.releaseSlow();
    ASSERT_TRUE(waitUntil([&] {
        QWidget *ended = hostRow(panel, slow, "hostStatusRow");
        return ended && ended->property("status").toInt() == -1;
    }, std::chrono::seconds(15)));
    app::AppDialog *failure = waitDialog();
    ASSERT_TRUE(failure);
    EXPECT_EQ(titleOf(failure), slow);
    saveScreenshot(root->window(), shot("host_test_failed"));
    closeDialogs();
    // The refresh ends at one of its own ticks, up to 3 s after the test is over, so the wait has
    // to be longer than one interval.
    EXPECT_TRUE(waitUntil([&] { return !panel->statusRefreshRunning(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(waitUntil([&] {
        QWidget *idle = hostRow(panel, slow);
        return idle && idle->findChild<QWidget *>(QStringLiteral("testButton"));
    })) << "the host's test button is back";
}

// A host that answers the ping without its "mark" is no working host: the row turns red and the dialog says
// the generic failure, as for a host that does not answer at all.
TEST_P(DiagnosticsPanelTest, AHostThatAnswersWithoutItsMarkFailsWithTheGenericMessage)
{
    const QString answering = qs(service.baseUrl());
    // Added before the panel opens, so that the first drawing of the lists already includes this
    // host.
    app::HostRegistry::instance().addKnownHost(answering);
    app::DiagnosticsPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    fake::HttpScenario unmarked;
    unmarked.rawBody = R"({"status": "ok", "country_code": "DE"})";
    // Set only once the panel is open: the same service also serves the start and the sign-in,
    // which thus run with its usual ping answer.
    service.setScenario("/api/v3/ping", unmarked);
    QWidget *row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = hostRow(panel, answering)) != nullptr; }));
    click(row->findChild<QWidget *>(QStringLiteral("testButton")));
    ASSERT_TRUE(waitUntil([&] {
        QWidget *ended = hostRow(panel, answering, "hostStatusRow");
        return ended && ended->property("status").toInt() == -1;
    }, std::chrono::seconds(15)));
    app::AppDialog *failure = waitDialog();
    ASSERT_TRUE(failure) << "the failure is shown, not only the red cross";
    EXPECT_EQ(titleOf(failure), answering);
    EXPECT_TRUE(textOf(failure).contains(app::translate("error_9500"))) << textOf(failure).toStdString();
    saveScreenshot(root->window(), shot("host_without_mark"));
    closeDialogs();
}

// Three presses in turn: with nothing typed, with a page that never answers, and with the
// published page. Each has to end in exactly the dialog that belongs to it.
TEST_P(DiagnosticsPanelTest, TheNeedleTestNeedsAnAddressIgnoresASecondPressAndListsThePageHosts)
{
    app::DiagnosticsPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    click(panel->needleButton());
    app::AppDialog *refused = waitDialog();
    ASSERT_TRUE(refused);
    EXPECT_EQ(titleOf(refused), app::translate(QStringLiteral("needle_url_invalid_title"), QStringLiteral("Needle Test Failed")));
    closeDialogs();
    // Label, action and animation must all be back at rest, because a press during the previous
    // run would be ignored and the next step would wait for nothing.
    EXPECT_TRUE(waitUntil([&] {
        return panel->needleButton()->showsLabel() && !panel->actionRunning() &&
               panel->needleButtonAnimation()->state() == QAbstractAnimation::Stopped;
    })) << "the button is idle again";

    // A page whose host accepts and never answers keeps the first test running past the second press.
    QTcpServer silent;
    // Port 0 lets the system pick a free port. The connection is taken up by the listening socket,
    // but the test never reads from it or replies.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString stalled = QStringLiteral("http://127.0.0.1:%1/pages/silent").arg(silent.serverPort());
    const QString page = app::HostRegistry::instance().needlePages().first();
    // Shorter than the limits of SetUp, so the stalled page is given up soon.
    app::HostRegistry::instance().setLimits({std::chrono::milliseconds(2500), std::chrono::milliseconds(2500)});
    panel->needleField()->setText(stalled);
    click(panel->needleButton());
    EXPECT_EQ(panel->needleButtonAnimation()->state(), QAbstractAnimation::Running);
    // Within 3 s of the start a press does nothing, whatever the field holds now.
    panel->needleField()->setText(page);
    // Had this press started a test, it would have used the published page, and a second dialog or
    // a list of hosts would show below.
    click(panel->needleButton());
    app::AppDialog *empty = waitDialog();
    ASSERT_TRUE(empty);
    settle();
    ASSERT_EQ(dialogs().size(), 1) << "one test ran";
    EXPECT_TRUE(empty->findChildren<QWidget *>(QStringLiteral("hostListRow")).isEmpty());
    // Prefers a label's accessible name and falls back to its text, as the addresses are looked
    // for in full.
    const auto labels = [](QWidget *dialog) {
        QStringList texts;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            texts.append(label->accessibleName().isEmpty() ? label->text() : label->accessibleName());
        return texts;
    };
    // The dialog names the stalled address although the field already holds the other one: the
    // address is taken when the button is pressed.
    EXPECT_TRUE(labels(empty).contains(stalled));
    closeDialogs();

    // The animation has to stop first, or this press would be ignored like the second one. The
    // field still holds the published page.
    ASSERT_TRUE(waitUntil([&] { return panel->needleButtonAnimation()->state() == QAbstractAnimation::Stopped; }));
    click(panel->needleButton());
    app::AppDialog *result = waitDialog();
    ASSERT_TRUE(result);
    QStringList listed;
    for (QWidget *row : result->findChildren<QWidget *>(QStringLiteral("hostListRow")))
        listed.append(row->property("host").toString());
    // Compares the order as well as the hosts. The healthy one was never registered in SetUp, so
    // it shows that the page was read.
    EXPECT_EQ(listed, (QStringList{qs(hosts.healthy()), qs(hosts.failing()), qs(hosts.slow())}));
    EXPECT_TRUE(labels(result).contains(page));
    saveScreenshot(root->window(), shot("needle_result"));
}

INSTANTIATE_TEST_SUITE_P(Skins, DiagnosticsPanelTest, ::testing::ValuesIn(kAccountSkins), accountSkinName);

}  // namespace
}  // namespace mirrow::test
