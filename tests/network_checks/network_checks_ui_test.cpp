// The DNS speed test panel and the port check as a user sees them, in a window of the app's size in both
// skins, over fake resolvers and listeners on 127.0.0.1.
#include "uikit/kit_fixture.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QScrollBar>
#include <QTextEdit>

#include "core/i18n/locale_model.h"
#include "fake_resolver.h"
#include "local_listeners.h"
#include "support/fake_platform.h"
#include "ui/network_checks/port_check_button.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;

// A page of the skin's colour holding the tool as the about page places it.
QWidget *toolPage(QWidget *tool)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("networkToolPage"));
    // A plain QWidget does not fill its own background. With this set it paints the palette's
    // Window colour, so the screenshots show the tool on the skin's page colour.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, app::Skin::current().pageBackgroundColour());
    palette.setColor(QPalette::WindowText, app::Skin::current().textColour());
    page->setPalette(palette);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(12, 24, 12, 12);
    column->addWidget(tool);
    // The stretch takes the spare height, so the tool stays at the top instead of being pulled to
    // the window's full height.
    column->addStretch(1);
    return page;
}

class NetworkChecksUiTest : public ::testing::TestWithParam<SkinCase> {
protected:
    void TearDown() override
    {
        // The window goes first, then the objects queued with deleteLater are deleted at once,
        // because no event loop runs here to do it. Both happen while the fake platform still
        // exists.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens a window whose page holds the tool that make creates, and returns that tool. The
    // builder refers to local variables, so it has to run before this method returns. The tool
    // belongs to the page and dies with the window. Callers name the type explicitly, since it
    // cannot be deduced from a lambda.
    template <typename Tool>
    Tool *open(std::function<Tool *()> make)
    {
        Tool *tool = nullptr;
        window = std::make_unique<KitWindow>(QString::fromLatin1(GetParam().appId), [&]() -> QWidget * {
            tool = make();
            return toolPage(tool);
        });
        window->settle();
        return tool;
    }

    // Null stands for a missing dialog as well as a hidden one, so the tests can poll this until
    // the dialog is really on screen.
    QFrame *portDialog() const
    {
        auto *dialog = window->find<QFrame>(QStringLiteral("portCheckDialog"));
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    // Declared before the window, so it is destroyed after it.
    FakePlatform platform;
    std::unique_ptr<KitWindow> window;
};

TEST_P(NetworkChecksUiTest, TheDnsPanelShowsItsMessageThenTheResultsTable)
{
    FakeResolver resolver(ResolverBehaviour::Answer, 3ms);
    auto *panel = open<app::DnsSpeedTestPanel>([&] {
        return new app::DnsSpeedTestPanel(resolver.address(), app::DnsSpeedTestPacing{2500ms, 20ms});
    });
    ASSERT_TRUE(panel);
    auto *title = panel->findChild<QLabel *>(QStringLiteral("dnsSpeedTestTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), app::translate("dns_fast_test_title"));
    EXPECT_EQ(panel->runButton()->text(), app::translate("dns_fast_test_btn"));
    EXPECT_EQ(panel->runButton()->height(), 50);
    // The panel's width already excludes the 12 px margins of the page, so the 32 px are space
    // inside the panel.
    EXPECT_EQ(panel->runButton()->width(), panel->width() - 32) << "a narrow window gives the button its whole row";
    saveScreenshot(window->host.get(), QStringLiteral("dns_speed_test_idle"), QString::fromLatin1(GetParam().skinName));

    panel->runButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !panel->isRunning(); }, 30s));
    ASSERT_TRUE(panel->showsResults());
    window->settle();
    auto *table = panel->findChild<QWidget *>(QStringLiteral("dnsSpeedTestTable"));
    ASSERT_TRUE(table && table->isVisible());
    EXPECT_LE(panel->geometry().bottom(), window->host->height()) << "the results fit the window";
    saveScreenshot(window->host.get(), QStringLiteral("dns_speed_test_results"), QString::fromLatin1(GetParam().skinName));
}

TEST_P(NetworkChecksUiTest, TheDnsPanelSaysSoWhenNothingAnswers)
{
    FakeResolver resolver(ResolverBehaviour::Silent);
    auto *panel = open<app::DnsSpeedTestPanel>([&] {
        // No answer is expected, so the waits can be very short: five attempts of 60 ms take about
        // 300 ms plus the pauses.
        return new app::DnsSpeedTestPanel(resolver.address(), app::DnsSpeedTestPacing{60ms, 10ms});
    });
    panel->runButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !panel->isRunning(); }, 30s));
    auto *status = panel->findChild<QLabel *>(QStringLiteral("dnsSpeedTestStatus"));
    ASSERT_TRUE(status && status->isVisible());
    EXPECT_EQ(status->text(), app::translate("dns_fast_test_timeout"));
    saveScreenshot(window->host.get(), QStringLiteral("dns_speed_test_timeout"), QString::fromLatin1(GetParam().skinName));
}

TEST_P(NetworkChecksUiTest, ThePortCheckShowsEachPortInASelectableMonospaceDialog)
{
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = freeLocalPort();
    // The closed port is passed first and the open one second; the text checked below must keep
    // that order, whichever probe ends first.
    auto *button = open<app::PortCheckButton>([&] { return new app::PortCheckButton({closed, proxy.serverPort()}); });
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Check Ports");
    EXPECT_FALSE(button->icon().isNull());
    button->click();
    ASSERT_TRUE(spinUntil([&] { return portDialog() != nullptr; }));
    window->settle();
    QFrame *dialog = portDialog();
    auto *title = dialog->findChild<QLabel *>(QStringLiteral("portCheckTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Port check (127.0.0.1)");
    auto *result = dialog->findChild<QTextEdit *>(QStringLiteral("portCheckResult"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toPlainText(), QStringLiteral("%1: closed\n%2: OPEN").arg(closed).arg(proxy.serverPort()));
    EXPECT_TRUE(result->isReadOnly());
    EXPECT_TRUE(result->textInteractionFlags() & Qt::TextSelectableByMouse) << "the text can be selected and copied";
    // Measured, not read from the font's flags: some monospaced families (Noto Sans Mono) do not declare
    // themselves fixed-pitch, and which family a machine resolves differs.
    const QFontMetricsF digits(result->document()->defaultFont());
    // A narrow and a wide letter have equal advances only in a monospaced font; in a proportional
    // one "W" is clearly wider than "i".
    EXPECT_EQ(digits.horizontalAdvance(QLatin1Char('i')), digits.horizontalAdvance(QLatin1Char('W')))
        << "the ports line up in a monospaced font";
    EXPECT_FALSE(result->verticalScrollBar()->isVisible());
    EXPECT_GE(result->height(), int(result->document()->size().height())) << "both lines show whole";

    auto *close = dialog->findChild<QPushButton *>(QStringLiteral("portCheckClose"));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->text(), "Close");
    EXPECT_GT(close->geometry().left(), dialog->width() / 2) << "Close sits at the right";
    close->click();
    // The layer may be removed on a later turn of the event loop, so the test waits for the count
    // to reach zero.
    EXPECT_TRUE(spinUntil([&] { return window->layers() == 0; }));
}

TEST_P(NetworkChecksUiTest, ThePortDialogOfTheStandardPorts)
{
    open<app::PortCheckButton>([] { return new app::PortCheckButton; });
    // The dialog is opened directly with fixed results, so the picture does not depend on which
    // ports are in use on the machine. The button is never pressed and only gives the window its
    // page.
    app::showPortCheckDialog(app::portCheckText({{1234, false}, {9876, true}}), window->context());
    ASSERT_TRUE(spinUntil([&] { return portDialog() != nullptr; }));
    window->settle();
    saveScreenshot(window->host.get(), QStringLiteral("port_check_dialog"), QString::fromLatin1(GetParam().skinName));
}

TEST_P(NetworkChecksUiTest, AButtonGoneBeforeTheProbesEndShowsNoDialog)
{
    // A connection to a full backlog hangs instead of being refused. A closed port would fail at
    // once, and the probe could be over before the page is hidden.
    FullBacklogListener stalled;
    ASSERT_TRUE(stalled.ready());
    auto *button = open<app::PortCheckButton>([&] { return new app::PortCheckButton({stalled.port()}); });
    bool finished = false;
    QObject::connect(button, &app::PortCheckButton::checkFinished, [&] { finished = true; });
    button->click();
    // The user leaves the page while the probe waits.
    window->router->currentPage()->hide();
    // Waits past the longest time a probe may take, with 200 ms to spare, so a dialog or signal
    // that came late would be noticed by the checks below.
    spinUntil([] { return false; }, app::kPortProbeLimit + 200ms);
    EXPECT_EQ(window->layers(), 0);
    EXPECT_FALSE(finished);
}

// Each test runs once per skin, and the skin's name goes into the screenshot call, which keeps the
// pictures of the skins apart.
INSTANTIATE_TEST_SUITE_P(Skins, NetworkChecksUiTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

}  // namespace
}  // namespace mirrow::test
