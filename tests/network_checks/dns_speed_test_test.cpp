// The DNS speed test against fake resolvers on 127.0.0.1: what one attempt counts as an answer, what a run
// shows, and which resolver the deployment settings name.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "core/deployment_settings.h"
#include "core/i18n/locale_model.h"
#include "fake_resolver.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;
using app::DnsSpeedTestPanel;

// Infinity marks an attempt without an answer in the timing lists. No real time can equal it, and
// a summary that forgot to leave it out would give an infinite slowest time and average, so the
// rows below would fail.
constexpr double kNoAnswer = std::numeric_limits<double>::infinity();
// Attempts that get no answer wait this long: short enough for tests.
constexpr auto kTestAnswerTimeout = 400ms;
// Attempts that are answered end at the answer: room for a loaded machine to answer on loopback.
constexpr auto kTestAnsweredTimeout = 2500ms;

TEST(DnsQueryPacket, IsTheStandardQueryForOneARecordUnderTheFixedId)
{
    // Twelve header bytes come first: the id 196b, flags 0100 (recursion desired), one question
    // and three empty sections. The name follows as length-prefixed labels, 1 + 5 + 1 + 3 and a
    // closing zero byte, so 11 bytes. Type 1 (A) and class 1 (IN) add four more: 12 + 11 + 4 = 27,
    // the size checked below.
    const QByteArray expected = QByteArray::fromHex("196b" "0100" "0001" "0000" "0000" "0000"
                                                    "056170706c6503636f6d00" "0001" "0001");
    // Both sides are compared as hex so that a mismatch prints readable digits instead of raw
    // bytes.
    EXPECT_EQ(app::dnsQueryPacket().toHex(), expected.toHex());
    EXPECT_EQ(app::dnsQueryPacket().size(), 27);
}

struct DatagramCase {
    const char *name;
    QByteArray datagram;
    bool answer;
};

// Puts the given header in front of the real question, which starts at byte 12 of the query.
// fromHex skips the space in the rows below, so "196b818000010001 00000000" gives exactly 12 bytes
// and the whole datagram has 27 again.
QByteArray withHeader(const char *hexHeader) { return QByteArray::fromHex(hexHeader) + app::dnsQueryPacket().mid(12); }

class DnsAnswerRecognition : public ::testing::TestWithParam<DatagramCase> {};

TEST_P(DnsAnswerRecognition, CountsOnlyAnAnswerToTheQueryId)
{
    EXPECT_EQ(app::isDnsSpeedTestAnswer(GetParam().datagram), GetParam().answer);
}

// Two things decide a row: the id in the first two bytes and the top bit of the third, which marks
// a response. 0x81 has that bit and the query's own 0x01 does not, so the echo is refused although
// its id is right. The error code in 8183 does not matter, because a resolver that reports an
// error has still answered. Twelve bytes are enough even without a question; the 11 bytes of
// "shortHeader" are not.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, DnsAnswerRecognition,
    ::testing::Values(DatagramCase{"answer", withHeader("196b818000010001 00000000"), true},
                      DatagramCase{"answerWithError", withHeader("196b818300010000 00000000"), true},
                      DatagramCase{"headerOnly", QByteArray::fromHex("196b81800001000100000000"), true},
                      DatagramCase{"queryEchoed", app::dnsQueryPacket(), false},
                      DatagramCase{"otherId", withHeader("1234818000010001 00000000"), false},
                      DatagramCase{"swappedId", withHeader("6b19818000010001 00000000"), false},
                      DatagramCase{"shortHeader", QByteArray::fromHex("196b818000010001000000"), false},
                      DatagramCase{"empty", QByteArray(), false}),
    [](const auto &row) { return std::string(row.param.name); });

struct AttemptCase {
    const char *name;
    ResolverBehaviour behaviour;
    bool answered;
};

// Each row sends one query to a resolver with one behaviour. Apart from "silent", the unanswered
// rows do get a datagram back, so they show that it is refused and not merely absent.
class DnsAttempt : public ::testing::TestWithParam<AttemptCase> {};

// The attempt gets the fixed query; only the asked resolver's answer to it counts, and an attempt without
// one ends at its time-out.
TEST_P(DnsAttempt, TimesOnlyTheAskedResolversAnswer)
{
    // The delay gives the measured time a known lower bound of 30 ms. It is also far below the 400
    // ms time-out, so an unsuitable datagram arrives while the attempt is still waiting and must
    // not end it.
    const auto delay = 30ms;
    FakeResolver resolver(GetParam().behaviour, delay);
    QElapsedTimer clock;
    // The clock starts before the query is made, so its reading covers the attempt's own
    // measurement and is an upper bound for it.
    clock.start();
    const auto timeout = GetParam().answered ? kTestAnsweredTimeout : kTestAnswerTimeout;
    const std::optional<qint64> elapsed = runTask(app::timeDnsQuery(resolver.address(), timeout));
    const qint64 took = clock.elapsed();
    // This must be fatal, since first() below needs a non-empty list. Exactly one datagram also
    // means that the attempt does not send its query again while it waits.
    ASSERT_EQ(resolver.received().size(), 1);
    EXPECT_EQ(resolver.received().first(), app::dnsQueryPacket());
    EXPECT_EQ(elapsed.has_value(), GetParam().answered);
    if (GetParam().answered) {
        EXPECT_GE(*elapsed, delay.count()) << "the time runs from the send to the answer";
        EXPECT_LE(*elapsed, took);
    } else {
        // The 5 ms allow for rounding in timer and clock: with a time-out of 400 ms, anything from
        // 395 ms passes.
        EXPECT_GE(took, timeout.count() - 5) << "without an answer the attempt waits its whole time-out";
    }
}

INSTANTIATE_TEST_SUITE_P(Resolvers, DnsAttempt,
                         ::testing::Values(AttemptCase{"answering", ResolverBehaviour::Answer, true},
                                           AttemptCase{"silent", ResolverBehaviour::Silent, false},
                                           AttemptCase{"wrongId", ResolverBehaviour::WrongId, false},
                                           AttemptCase{"queryEchoed", ResolverBehaviour::EchoQuery, false},
                                           AttemptCase{"otherSender", ResolverBehaviour::OtherSender, false}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(DnsAttemptRefused, NothingListeningIsAnUnansweredAttemptWithinItsTimeOut)
{
    // Binding to port 0 lets the system pick an unused port. The inner scope closes the probe
    // socket before the query goes out; otherwise the port would still have a socket that swallows
    // the query.
    quint16 freePort = 0;
    {
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        freePort = probe.localPort();
    }
    QElapsedTimer clock;
    clock.start();
    const std::optional<qint64> elapsed =
        runTask(app::timeDnsQuery({QHostAddress(QHostAddress::LocalHost), freePort}, kTestAnswerTimeout));
    EXPECT_FALSE(elapsed.has_value());
    // Only an upper limit is checked, here 400 + 300 = 700 ms. The system may report the closed
    // port at once or the attempt may run to its time-out, and both are acceptable.
    EXPECT_LT(clock.elapsed(), kTestAnswerTimeout.count() + 300);
}

struct TimingsCase {
    const char *name;
    QList<double> timings;
    std::optional<app::DnsSpeedResults> results;
};

class DnsTimings : public ::testing::TestWithParam<TimingsCase> {};

TEST_P(DnsTimings, SummariseTheAnsweredAttemptsAlone)
{
    const std::optional<app::DnsSpeedResults> results = app::summarizeDnsTimings(GetParam().timings);
    // Fatal, so that past the early return below both optionals are known to hold a value and can
    // be dereferenced. The "none" row ends at that return.
    ASSERT_EQ(results.has_value(), GetParam().results.has_value());
    if (!results)
        return;
    EXPECT_EQ(results->answered, GetParam().results->answered);
    EXPECT_DOUBLE_EQ(results->fastest, GetParam().results->fastest);
    EXPECT_DOUBLE_EQ(results->slowest, GetParam().results->slowest);
    EXPECT_DOUBLE_EQ(results->average, GetParam().results->average);
}

// The expected values are in the order answered, fastest, slowest, average. In "mixed" the average
// is (10 + 20 + 25) / 3, about 18.33; dividing by all five attempts would give 11. In "all" it is
// 75 / 5 = 15. A run without any answer has no summary at all, rather than one filled with zeros.
INSTANTIATE_TEST_SUITE_P(
    Runs, DnsTimings,
    ::testing::Values(TimingsCase{"oneOfFive", {kNoAnswer, 23, kNoAnswer, kNoAnswer, kNoAnswer}, app::DnsSpeedResults{1, 23, 23, 23}},
                      TimingsCase{"mixed", {10, kNoAnswer, 20, 25, kNoAnswer}, app::DnsSpeedResults{3, 10, 25, 55.0 / 3}},
                      TimingsCase{"all", {12, 9, 30, 14, 10}, app::DnsSpeedResults{5, 9, 30, 15}},
                      TimingsCase{"none", {kNoAnswer, kNoAnswer, kNoAnswer, kNoAnswer, kNoAnswer}, std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

// The panel over a fake resolver with short waits, as a user presses its button.
class DnsPanelRun : public ::testing::Test {
protected:
    // The panel keeps only the resolver's address, so the caller must keep the resolver itself
    // alive for the run. The panel has to be shown, because the helpers below treat a label as
    // absent unless isVisible() holds, and that is false under a hidden parent.
    std::unique_ptr<DnsSpeedTestPanel> panelFor(const FakeResolver &resolver,
                                                std::chrono::milliseconds timeout = kTestAnsweredTimeout)
    {
        auto panel = std::make_unique<DnsSpeedTestPanel>(resolver.address(), app::DnsSpeedTestPacing{timeout, 20ms});
        panel->resize(420, 480);
        panel->show();
        return panel;
    }

    static QString cell(const DnsSpeedTestPanel &panel, const char *column, int row)
    {
        auto *label = panel.findChild<QLabel *>(QStringLiteral("dns%1%2").arg(QLatin1String(column)).arg(row));
        return label && label->isVisible() ? label->text() : QStringLiteral("<none>");
    }
    static QString status(const DnsSpeedTestPanel &panel)
    {
        auto *label = panel.findChild<QLabel *>(QStringLiteral("dnsSpeedTestStatus"));
        return label && label->isVisible() ? label->text() : QStringLiteral("<hidden>");
    }
    // The limit has to exceed the longest run: five attempts of 2500 ms make 12.5 s before the
    // pauses between them.
    static bool finish(DnsSpeedTestPanel &panel)
    {
        return spinUntil([&] { return !panel.isRunning(); }, 30s);
    }

    // As a fixture member it is built before the panel of a test and destroyed after it.
    FakePlatform platform;
};

TEST_F(DnsPanelRun, FiveAnsweredAttemptsShowTheTableInWholeMillisecondsWithTwoDecimals)
{
    FakeResolver resolver(ResolverBehaviour::Answer, 5ms);
    auto panel = panelFor(resolver);
    EXPECT_EQ(status(*panel), app::translate("dns_fast_test_msg"));
    panel->runButton()->click();
    // No event is processed between the click and this check, so the run has to be marked as
    // started within the click itself.
    EXPECT_TRUE(panel->isRunning());
    EXPECT_EQ(status(*panel), app::translate("dns_fast_test_running_msg"));
    EXPECT_TRUE(panel->runButton()->isEnabled()) << "the button stays enabled during a run";
    // A second press during the run starts nothing.
    panel->runButton()->click();
    ASSERT_TRUE(finish(*panel));
    EXPECT_EQ(resolver.received().size(), 5) << "five attempts, the second press ignored";
    // The table is drawn on the turn after the run ends.
    ASSERT_TRUE(spinUntil([&] { return cell(*panel, "Metric", 0) != "<none>"; }, 5s)) << "the table is drawn";

    EXPECT_EQ(status(*panel), "<hidden>");
    EXPECT_EQ(cell(*panel, "Metric", 0), app::translate("dns_fast_test_metric"));
    EXPECT_EQ(cell(*panel, "Value", 0), app::translate("dns_fast_test_value"));
    EXPECT_EQ(cell(*panel, "Metric", 1), app::translate("dns_fast_test_attempts"));
    EXPECT_EQ(cell(*panel, "Value", 1), "5");
    EXPECT_EQ(cell(*panel, "Value", 2), "5");
    // Rows 3 and 4 are the fastest and slowest time. An attempt is measured in whole milliseconds,
    // so their decimals are zero, as in "7.00". Row 5 is the average, which can have a fraction:
    // 55 / 3 shows as "18.33".
    const QRegularExpression wholeMilliseconds(QStringLiteral("^\\d+\\.00$"));
    const QRegularExpression twoDecimals(QStringLiteral("^\\d+\\.\\d\\d$"));
    EXPECT_TRUE(wholeMilliseconds.match(cell(*panel, "Value", 3)).hasMatch()) << cell(*panel, "Value", 3).toStdString();
    EXPECT_TRUE(wholeMilliseconds.match(cell(*panel, "Value", 4)).hasMatch()) << cell(*panel, "Value", 4).toStdString();
    EXPECT_TRUE(twoDecimals.match(cell(*panel, "Value", 5)).hasMatch()) << cell(*panel, "Value", 5).toStdString();
    EXPECT_GE(cell(*panel, "Value", 3).toDouble(), 5.0);
    // Rounding cannot upset this order: the fastest and slowest times are whole numbers, so an
    // average between them stays between them at two decimals.
    EXPECT_LE(cell(*panel, "Value", 3).toDouble(), cell(*panel, "Value", 5).toDouble());
    EXPECT_LE(cell(*panel, "Value", 5).toDouble(), cell(*panel, "Value", 4).toDouble());

    // A new press starts again from running, without the old table.
    panel->runButton()->click();
    EXPECT_EQ(status(*panel), app::translate("dns_fast_test_running_msg"));
    EXPECT_EQ(cell(*panel, "Value", 1), "<none>");
    ASSERT_TRUE(finish(*panel));
    EXPECT_EQ(resolver.received().size(), 10);
}

TEST_F(DnsPanelRun, OneAnswerOfFiveShowsOneSuccessAndEqualTimes)
{
    FakeResolver resolver(ResolverBehaviour::Answer);
    // The resolver still records the later queries but leaves them unanswered, so the count of
    // five below holds.
    resolver.answerFirst = 1;
    // Four attempts wait out the whole time-out, about 4.8 s together. It is therefore shorter
    // than the default, yet leaves the one answered attempt ample room.
    auto panel = panelFor(resolver, 1200ms);
    panel->runButton()->click();
    ASSERT_TRUE(finish(*panel));
    EXPECT_EQ(resolver.received().size(), 5);
    ASSERT_TRUE(spinUntil([&] { return cell(*panel, "Metric", 0) != "<none>"; }, 5s)) << "the table is drawn";
    EXPECT_EQ(cell(*panel, "Value", 1), "5") << "attempts stay five whatever the answers";
    EXPECT_EQ(cell(*panel, "Value", 2), "1");
    // With a single time, the fastest, slowest and average are the same number, so the texts must
    // match exactly.
    EXPECT_EQ(cell(*panel, "Value", 3), cell(*panel, "Value", 4));
    EXPECT_EQ(cell(*panel, "Value", 3), cell(*panel, "Value", 5));
}

TEST_F(DnsPanelRun, NoAnswerAtAllShowsTheTimeOutMessageAndNoTable)
{
    // Replies with a foreign id do reach the panel here, so the time-out message must depend on
    // valid answers and not on silence.
    FakeResolver resolver(ResolverBehaviour::WrongId);
    auto panel = panelFor(resolver, kTestAnswerTimeout);
    panel->runButton()->click();
    ASSERT_TRUE(finish(*panel));
    EXPECT_EQ(resolver.received().size(), 5);
    EXPECT_FALSE(panel->showsResults());
    EXPECT_EQ(status(*panel), app::translate("dns_fast_test_timeout"));
    EXPECT_EQ(cell(*panel, "Value", 1), "<none>");
}

TEST_F(DnsPanelRun, APanelClosedDuringARunEndsItQuietly)
{
    // The 50 ms keep the first attempt open: the resolver has the query, but its answer is still
    // to come when the panel is destroyed.
    FakeResolver resolver(ResolverBehaviour::Answer, 50ms);
    auto panel = panelFor(resolver);
    bool finished = false;
    QObject::connect(panel.get(), &DnsSpeedTestPanel::runFinished, [&] { finished = true; });
    panel->runButton()->click();
    ASSERT_TRUE(spinUntil([&] { return resolver.received().size() == 1; }));
    panel.reset();
    // The attempt under way ends on its own and no further one starts.
    spinUntil([] { return false; }, kTestAnswerTimeout + 200ms);
    EXPECT_EQ(resolver.received().size(), 1);
    EXPECT_FALSE(finished);
}

// The deployment settings file of a test of its own.
class DnsResolverSetting : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("deployment.ini"));
        qputenv("MIRROW_SETTINGS", path.toUtf8());
    }
    void TearDown() override
    {
        // The variable goes before the reload; the other way round, the settings would be read
        // from this test's file again and stay in force for the tests that follow.
        qunsetenv("MIRROW_SETTINGS");
        app::DeploymentSettings::reload();
    }
    void setResolver(const std::optional<QString> &value)
    {
        // Starting from no file keeps the previous row's value from showing through when this one
        // is unset.
        QFile::remove(path);
        {
            // QSettings writes its changes at the latest when destroyed, so the inner scope puts
            // the value on disk before the reload reads it.
            QSettings settings(path, QSettings::IniFormat);
            if (value)
                settings.setValue(QStringLiteral("diagnostics/dnsResolver"), *value);
        }
        app::DeploymentSettings::reload();
    }

    QTemporaryDir folder;
    QString path;
};

TEST_F(DnsResolverSetting, NamesTheResolverOrKeepsThePublicOne)
{
    struct Row {
        std::optional<QString> setting;
        QString address;
        quint16 port;
    };
    const Row rows[] = {
        {std::nullopt, QStringLiteral("8.8.8.8"), 53},
        {QStringLiteral("127.0.0.1:5353"), QStringLiteral("127.0.0.1"), 5353},
        {QStringLiteral(" 9.9.9.9 "), QStringLiteral("9.9.9.9"), 53},
        {QStringLiteral("[::1]:5300"), QStringLiteral("::1"), 5300},
        {QStringLiteral("::1"), QStringLiteral("::1"), 53},
        // Not an address: a name would need a lookup the test must not depend on.
        {QStringLiteral("resolver.example"), QStringLiteral("8.8.8.8"), 53},
        {QStringLiteral("127.0.0.1:99999"), QStringLiteral("8.8.8.8"), 53},
        {QStringLiteral("127.0.0.1:0"), QStringLiteral("8.8.8.8"), 53},
        {QStringLiteral(""), QStringLiteral("8.8.8.8"), 53},
    };
    for (const Row &row : rows) {
        setResolver(row.setting);
        const app::DnsResolverAddress resolver = app::configuredDnsResolver();
        EXPECT_EQ(resolver.address, QHostAddress(row.address)) << row.setting.value_or("<unset>").toStdString();
        EXPECT_EQ(resolver.port, row.port) << row.setting.value_or("<unset>").toStdString();
    }
}

TEST_F(DnsResolverSetting, ThePanelAsksTheConfiguredResolver)
{
    FakePlatform platform;
    // Silence is enough, as the test only needs the query to arrive. The setting is written before
    // the panel is built without an address.
    FakeResolver resolver(ResolverBehaviour::Silent);
    setResolver(resolver.settingText());
    auto panel = std::make_unique<DnsSpeedTestPanel>();
    panel->show();
    panel->runButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !resolver.received().isEmpty(); }));
    EXPECT_EQ(resolver.received().first(), app::dnsQueryPacket());
    panel.reset();
}

}  // namespace
}  // namespace mirrow::test
