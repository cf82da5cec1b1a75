// The plan status card and the account summary card on a clock of the test's own: what each shows for
// the time and data left, how the countdowns run out, and when the tunnel is switched off.
#include "plans_fixture.h"

#include <QHash>
#include <QLabel>
#include <QSignalSpy>

#include "ui/plans/account_summary_card.h"
#include "ui/plans/plan_status_card.h"
#include "ui/plans/plan_value_button.h"

namespace mirrow::test {
namespace {

constexpr qint64 kDay = 86400;
// Binary units: 5 * kGiB is what the cards show as "5 GB".
constexpr double kGiB = 1024.0 * 1024 * 1024;

class PlanCardsTest : public PlansTest {
protected:
    // The callbacks keep a pointer to the fixture and the card follows a model it does not own.
    // Declare the model before the card in each test, so that the card is destroyed first.
    std::unique_ptr<app::PlanStatusCard> statusCard(app::UserModel *users)
    {
        app::PlanStatusServices services;
        services.clock = clock.ticks;
        // Switching off is only counted here; no tunnel is involved.
        services.turnOff = [this] { ++turnOffs; };
        // Read at each call, but the card already decides while it is being built, so a test must
        // set hostAnswered before it calls statusCard.
        services.hostAnswered = [this] { return hostAnswered; };
        auto card = std::make_unique<app::PlanStatusCard>(std::move(services), users);
        card->resize(200, 80);
        return card;
    }
    // Unlike the status card, this one takes its model through attach after it is built. The same
    // order of lifetimes holds.
    std::unique_ptr<app::AccountSummaryCard> summaryCard(app::UserModel *users)
    {
        auto card = std::make_unique<app::AccountSummaryCard>(clock.clock());
        card->attach(users);
        card->resize(380, 80);
        return card;
    }

    // Starts at zero for each test; a test that builds several cards has to reset it between them.
    int turnOffs = 0;
    bool hostAnswered = true;
};

struct StatusCase {
    const char *name;
    qint64 secondsLeft;
    // No value means unlimited data, while 0.0 means that none is left. The two must not be mixed
    // up: only 0.0 turns the card to its data side.
    std::optional<double> flow;
    const char *shown;  // the value the card shows first
    bool dataSide;
    bool red;
    bool ticking;
};
// From a full day up the card shows whole days, with a plus for any rest: 2 * 86400 + 1 seconds
// give "2+ days". Below a day it shows the clock: 5 * 3600 + 3 * 60 + 9 seconds give "5:03:09".
// Time that ran out stays on the time side in red; time without data opens on the data side.
const StatusCase kStatusCases[] = {
    {"two_days", 2 * kDay, 5 * kGiB, "2 days", false, false, false},
    {"two_days_and_a_second", 2 * kDay + 1, 5 * kGiB, "2+ days", false, false, false},
    {"one_day", kDay, 5 * kGiB, "1 days", false, false, false},
    {"last_second_of_a_day", kDay - 1, 5 * kGiB, "23:59:59", false, false, true},
    {"five_hours", 5 * 3600 + 3 * 60 + 9, 5 * kGiB, "5:03:09", false, false, true},
    {"expired_with_data", 0, 5 * kGiB, "0:00:00", false, true, false},
    {"time_but_no_data", 3 * kDay, 0.0, "0 B", true, true, false},
    {"unlimited_data_expired", 0, std::nullopt, "0:00:00", false, true, false},
};

class PlanStatusCases : public PlanCardsTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(PlanStatusCases, ShowsTheTimeOrDataLeftOnTheCardsClock)
{
    const StatusCase &c = GetParam();
    useSkin("mirrow");
    auto users = signedInModel(planRecord(clock, c.secondsLeft, c.flow));
    auto card = statusCard(users.get());
    app::PlanValueButton *button = card->button();
    // Checked straight after the build: the first value must be there without a timer tick or a
    // notification.
    EXPECT_EQ(button->valueText(), QString::fromLatin1(c.shown));
    EXPECT_EQ(card->showingData(), c.dataSide);
    EXPECT_EQ(button->valueRed(), c.red);
    EXPECT_EQ(card->timerRunning(), c.ticking) << "the second timer runs only in the plan's last day";
    EXPECT_EQ(button->labelText(), app::translate(c.dataSide ? "data_left" : "time_left"));

    // A tap shows the other side.
    QTest::mouseClick(button, Qt::LeftButton);
    // The tap turns the card whichever side it opened on, even when the other side has run out.
    EXPECT_EQ(card->showingData(), !c.dataSide);
    // Rows that open on the time side have either 5 GiB or unlimited data, so these two texts
    // cover them all.
    if (!c.dataSide) {
        EXPECT_EQ(button->valueText(), c.flow ? QStringLiteral("5 GB") : QStringLiteral("∞"))
            << button->valueText().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, PlanStatusCases, ::testing::ValuesIn(kStatusCases), rowName<StatusCase>);

// Under a day the card counts down on the whole seconds of the plan's end, whatever fraction of a second
// is left when it starts: every second shows once with its fraction dropped, 0:00:00 shows through the
// last second, and the plan ends, switching the tunnel off, at its end time.
TEST_F(PlanCardsTest, TheCountdownShowsEachSecondOnceThenEndsThePlanAndTheTunnelAtItsEnd)
{
    using namespace std::chrono_literals;
    useSkin("vesk");
    // Just after a whole second, in the middle, and just before the next one: a timer started at a
    // plain one-second interval would drift off the plan's seconds in each case.
    for (const qint64 fractionMs : {1, 500, 999}) {
        SCOPED_TRACE(fractionMs);
        // The rounds share one fixture, so the count from the last round has to be cleared.
        turnOffs = 0;
        app::User record = planRecord(clock, 3);
        // planRecord gives a whole number of seconds; the end is set again here to add the
        // fraction under test.
        record.endTime = clock.now().addMSecs(3000 + fractionMs);
        const QDateTime end = *record.endTime;
        auto users = signedInModel(record);
        auto card = statusCard(users.get());
        app::PlanValueButton *button = card->button();
        // What the button shows, with the time left when it changed.
        QList<QPair<QString, qint64>> shown{{button->valueText(), clock.now().msecsTo(end)}};
        // The two seconds past the end are only a stop for the loop, should the card never report
        // the plan as over.
        while (!card->timeExpired() && clock.now() < end.addSecs(2)) {
            EXPECT_EQ(turnOffs, 0) << "the tunnel stays up while the count runs";
            // Steps of one millisecond pin each change to the exact millisecond; larger steps
            // could jump over it.
            clock.ticks->advance(1ms);
            if (button->valueText() != shown.last().first)
                shown.append({button->valueText(), clock.now().msecsTo(end)});
        }
        // With 500 ms the count starts at 3500 ms left and shows 3. At exactly 3000 ms it turns to
        // 2, at 2000 to 1 and at 1000 to 0:00:00, so only the first value is on show for less than
        // a full second.
        const QList<QPair<QString, qint64>> expected{
            {"0:00:03", 3000 + fractionMs}, {"0:00:02", 3000}, {"0:00:01", 2000}, {"0:00:00", 1000}};
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(card->timeExpired());
        EXPECT_EQ(clock.now(), end) << "the plan ends at its end time, a second after 0:00:00 showed";
        EXPECT_EQ(button->valueText(), "0:00:00");
        EXPECT_TRUE(button->valueRed());
        EXPECT_FALSE(card->timerRunning());
        // Exactly once: the end must not repeat the call, and the earlier display of 0:00:00 must
        // not have made it.
        EXPECT_EQ(turnOffs, 1) << "the countdown's end switches the tunnel off";
    }
}

// The tunnel goes down only on what a loaded record says, and only once an API host has answered.
struct TurnOffCase {
    const char *name;
    // When false the model has no session, and secondsLeft and flow are not used.
    bool record;
    qint64 secondsLeft;
    double flow;
    bool hostAnswered;
    int turnOffs;
};
// The last two rows repeat the two that switch off, with only the host's answer missing, so that
// condition alone accounts for the zero.
const TurnOffCase kTurnOffCases[] = {
    {"no_record_yet", false, 0, 0.0, true, 0},
    {"record_with_time_and_data", true, 3 * kDay, 5 * kGiB, true, 0},
    {"record_without_data", true, 3 * kDay, 0.0, true, 1},
    {"record_expired", true, 0, 5 * kGiB, true, 1},
    {"record_without_data_before_a_host_answered", true, 3 * kDay, 0.0, false, 0},
    {"record_expired_before_a_host_answered", true, 0, 5 * kGiB, false, 0},
};

class PlanTurnOffCases : public PlanCardsTest, public ::testing::WithParamInterface<TurnOffCase> {};

TEST_P(PlanTurnOffCases, SwitchesTheTunnelOffOnlyForALoadedRecordThatSaysSo)
{
    const TurnOffCase &c = GetParam();
    useSkin("mirrow");
    // Has to come before the card is built, since the outcome is read right after the build with
    // nothing else run in between.
    hostAnswered = c.hostAnswered;
    auto users = c.record ? signedInModel(planRecord(clock, c.secondsLeft, c.flow)) : makeModel();
    auto card = statusCard(users.get());
    EXPECT_EQ(turnOffs, c.turnOffs);
    // Without a record the card looks just like an expired plan, red and at zero, and yet turnOffs
    // stays 0: the display alone must not decide about the tunnel.
    if (!c.record) {
        EXPECT_EQ(card->timeText(), "0:00:00") << "no record shows nothing left";
        EXPECT_TRUE(card->button()->valueRed());
        EXPECT_FALSE(card->promptOpen()) << "no order, no renewal prompt";
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, PlanTurnOffCases, ::testing::ValuesIn(kTurnOffCases), rowName<TurnOffCase>);

TEST_F(PlanCardsTest, ARecordThatArrivesLaterIsFollowed)
{
    useSkin("mirrow");
    auto users = makeModel();
    auto card = statusCard(users.get());
    // An empty model shows nothing left, but it is not yet a reason to switch off.
    EXPECT_EQ(turnOffs, 0);
    users->setSession(planRecord(clock, 2 * 3600));
    // The card learns of the new record through this notification, so it comes after setSession.
    users->notifyListeners();
    EXPECT_EQ(card->timeText(), "2:00:00");
    EXPECT_TRUE(card->timerRunning());
    // Renewed for a week: days again, and the second timer stops.
    users->setSession(planRecord(clock, 7 * kDay));
    users->notifyListeners();
    EXPECT_EQ(card->timeText(), "7 days");
    // The timer started for the two hours must stop when the plan is back above a day, not just go
    // unnoticed.
    EXPECT_FALSE(card->timerRunning());
    EXPECT_EQ(turnOffs, 0);
}

struct SummaryCase {
    const char *name;
    bool record;
    qint64 secondsLeft;
    std::optional<double> flow;
    bool dataSide;
    bool red;
    // Null skips the check of the second side, and otherRed then means nothing.
    const char *otherSide;  // the value after a tap
    bool otherRed;
};
// The red mark belongs to the side on show: with no time but 5 GiB left the expiry is red, and
// after a tap the data is not. A guest has nothing on either side, so both are red.
const SummaryCase kSummaryCases[] = {
    {"time_and_data", true, 30 * kDay, 5 * kGiB, false, false, "5 GB", false},
    {"no_time_but_data", true, 0, 5 * kGiB, false, true, "5 GB", false},
    {"time_but_no_data", true, 30 * kDay, 0.0, true, true, nullptr, false},
    {"unlimited_data", true, 30 * kDay, std::nullopt, false, false, "∞", false},
    {"guest", false, 0, 0.0, false, true, "0 B", true},
};

class SummaryCases : public PlanCardsTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryCases, ThePlanButtonShowsExpiryOrDataAndMarksWhatRanOut)
{
    const SummaryCase &c = GetParam();
    useSkin("vesk");
    auto users = c.record ? signedInModel(planRecord(clock, c.secondsLeft, c.flow)) : makeModel();
    auto card = summaryCard(users.get());
    app::PlanValueButton *plan = card->planButton();
    EXPECT_EQ(card->showingData(), c.dataSide);
    EXPECT_EQ(plan->valueRed(), c.red);
    if (!c.dataSide) {
        // The clock does not move in this test, so now plus secondsLeft is still the end the
        // record was made with. A guest has no end and gets the "not applicable" text.
        const QString expiry = c.record ? clock.now().addSecs(c.secondsLeft).toString("yyyy-MM-dd HH:mm")
                                        : app::translate("not_applicable");
        EXPECT_EQ(plan->valueText(), expiry);
        EXPECT_EQ(plan->labelText(), app::translate("expiry"));
    } else {
        // Only the row without data opens on this side, hence the fixed "0 B".
        EXPECT_EQ(plan->valueText(), "0 B");
    }
    EXPECT_EQ(card->pointsButton()->valueText(), c.record ? "12" : "0");

    QTest::mouseClick(plan, Qt::LeftButton);
    EXPECT_EQ(card->showingData(), !c.dataSide);
    if (c.otherSide) {
        EXPECT_EQ(plan->valueText(), QString::fromUtf8(c.otherSide));
        EXPECT_EQ(plan->valueRed(), c.otherRed);
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, SummaryCases, ::testing::ValuesIn(kSummaryCases), rowName<SummaryCase>);

TEST_F(PlanCardsTest, TheSummaryWatchesTheLastHourMinuteByMinute)
{
    useSkin("mirrow");
    // 30 minutes lie under the hour from which this card keeps a timer; the renewal to 30 days at
    // the end lies above it.
    auto users = signedInModel(planRecord(clock, 30 * 60));
    auto card = summaryCard(users.get());
    EXPECT_TRUE(card->timerRunning()) << "30 minutes left start the minute timer";
    const QString shown = card->planButton()->valueText();
    // The ticks are called by hand and the clock stands still, so the count must go down by ticks
    // alone: 29 of them leave the plan running and the 30th ends it.
    for (int i = 1; i < 30; ++i)
        card->tick();
    EXPECT_FALSE(card->timeExpired()) << "61 seconds are still left before the 30th tick";
    EXPECT_EQ(card->planButton()->valueText(), shown) << "the date does not move with the count";
    card->tick();
    EXPECT_TRUE(card->timeExpired());
    EXPECT_TRUE(card->planButton()->valueRed());
    EXPECT_FALSE(card->timerRunning());

    // Renewed: the next notification shows the expiry in the normal colour again.
    users->setSession(planRecord(clock, 30 * kDay));
    users->notifyListeners();
    // The expired state is not final: a record with time left has to clear it together with the
    // red colour.
    EXPECT_FALSE(card->timeExpired());
    EXPECT_FALSE(card->planButton()->valueRed());
    EXPECT_FALSE(card->timerRunning()) << "more than an hour left needs no timer";
}

// Counts the times each watched widget is styled again (Qt's StyleChange, sent by every setStyleSheet).
class RestyleCounter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++counts[watched];
        // False passes the event on to the widget, so counting does not keep the new style from
        // taking effect.
        return false;
    }
    // A widget that was never styled again has no entry, and value() then gives 0, which is what
    // most steps expect.
    QHash<QObject *, int> counts;
};

TEST_F(PlanCardsTest, TheValueButtonRestylesItsTextsOnlyWhenTheirColourChanges)
{
    // A countdown sets the button's content every second: a text keeps its style until its colour changes.
    useSkin("mirrow");
    app::PlanValueButton button(app::ButtonStyleName::Card, true);
    button.setForeground(Qt::black);
    button.setContent(0xe425, QStringLiteral("Time left"), QStringLiteral("0:00:09"), QStringLiteral(" s"));
    // Shown before the counter is installed, so the styling done for the first show is not
    // counted.
    button.show();
    QLabel *label = nullptr;
    QLabel *value = nullptr;
    // The two labels are found by the texts just set, so those must differ from each other and
    // from the unit.
    for (QLabel *text : button.findChildren<QLabel *>()) {
        if (text->text() == QLatin1String("Time left"))
            label = text;
        if (text->text() == QLatin1String("0:00:09"))
            value = text;
    }
    ASSERT_TRUE(label && value);
    RestyleCounter counter;
    label->installEventFilter(&counter);
    value->installEventFilter(&counter);

    struct Step {
        const char *name;
        const char *value;
        bool red;
        QColor foreground;
        // The number of new styles expected within this step alone, over both calls it makes.
        int labelRestyles;
        int valueRestyles;
        QColor valueColour;
    };
    // The steps build on each other, so their order matters. The new foreground restyles only the
    // label, as the value is red at that moment; going back to time left then restyles only the
    // value, from red to the white set one step before.
    const Step steps[] = {
        {"the_next_second", "0:00:08", false, Qt::black, 0, 0, Qt::black},
        {"the_same_colour_again", "0:00:08", false, Qt::black, 0, 0, Qt::black},
        {"run_out", "0:00:00", true, Qt::black, 0, 1, QColor(0xFFF44336)},
        {"a_new_foreground", "0:00:00", true, Qt::white, 1, 0, QColor(0xFFF44336)},
        {"back_to_time_left", "0:00:05", false, Qt::white, 0, 1, Qt::white},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared before both setters, so a style set once by each of them would count as 2 and
        // fail.
        counter.counts.clear();
        button.setForeground(step.foreground);
        button.setContent(0xe425, QStringLiteral("Time left"), QString::fromLatin1(step.value), QStringLiteral(" s"),
                          step.red);
        EXPECT_EQ(counter.counts.value(label), step.labelRestyles);
        EXPECT_EQ(counter.counts.value(value), step.valueRestyles);
        // Qt may put off applying a style sheet until the widget is polished; without this the
        // palette could still hold the old colour.
        value->ensurePolished();
        EXPECT_EQ(value->palette().color(QPalette::WindowText).rgb(), step.valueColour.rgb());
        EXPECT_EQ(value->text(), QString::fromLatin1(step.value));
    }
}

}  // namespace
}  // namespace mirrow::test
