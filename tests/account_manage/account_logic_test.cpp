// The pieces of the account sections that need no service: the resend countdown, on a clock moved by hand,
// and the sign-in name remembered after a contact change.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/case_names.h"
#include "support/manual_clock.h"
#include "ui/signup/code_countdown.h"
#include "ui/account/remembered_name.h"

namespace mirrow::test {
namespace {

using app::CodeCountdown;

TEST(CodeCountdown, CountsDownFromSixtyAndStopsAtZero)
{
    auto clock = std::make_shared<ManualCountdownClock>();
    // Put in place before the countdown is built. The countdown is given no clock of its own and
    // so runs on this default, which moves when the test advances it.
    DefaultCountdownClockScope onClock(clock);
    CodeCountdown countdown;
    EXPECT_EQ(countdown.secondsLeft(), 0);
    EXPECT_FALSE(countdown.running());
    // The spy counts the signals, while the lambda below notes the value each one finds. Together
    // they would show both a repeated signal and a skipped second.
    QSignalSpy changes(&countdown, &CodeCountdown::changed);
    QList<int> shown;
    QObject::connect(&countdown, &CodeCountdown::changed, [&] { shown.append(countdown.secondsLeft()); });
    countdown.start();
    EXPECT_EQ(countdown.secondsLeft(), 60);
    EXPECT_TRUE(countdown.running());
    // One second at a time, so each value can be seen. The start reports 60 and the sixty steps
    // report 59 down to 0, which makes the 61 signals expected below.
    for (int i = 0; i < 60; ++i)
        clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(countdown.secondsLeft(), 0);
    EXPECT_FALSE(countdown.running()) << "it stops as it reaches 0";
    // One step past the end: the value must not go below 0 and no further signal may come.
    clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(countdown.secondsLeft(), 0);
    EXPECT_FALSE(countdown.running());
    EXPECT_EQ(changes.count(), 61) << "every visible change, none after 0";
    QList<int> everySecond;
    for (int left = 60; left >= 0; --left)
        everySecond.append(left);
    EXPECT_EQ(shown, everySecond) << "each second once, none skipped";
}

TEST(CodeCountdown, StartingAgainBeginsAtSixtyAndClearGoesToZeroAtOnce)
{
    auto clock = std::make_shared<ManualCountdownClock>();
    DefaultCountdownClockScope onClock(clock);
    CodeCountdown countdown;
    countdown.start();
    clock->advance(std::chrono::seconds(25));
    ASSERT_EQ(countdown.secondsLeft(), 35);
    // Restarting in the middle of a run drops the 35 seconds left and begins a full minute.
    countdown.start();
    EXPECT_EQ(countdown.secondsLeft(), 60);
    // stop() freezes the value and cancel() below sets it to 0. After a stop the seconds left can
    // be above 0 while nothing runs, so a caller has to ask running() and not judge by the number.
    countdown.stop();
    EXPECT_FALSE(countdown.running());
    EXPECT_EQ(countdown.secondsLeft(), 60) << "stopping keeps the value";
    clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(countdown.secondsLeft(), 60) << "a stopped countdown does not move";
    countdown.start();
    countdown.cancel();
    EXPECT_EQ(countdown.secondsLeft(), 0);
    EXPECT_FALSE(countdown.running());
}

// `accountName` is the input and `remembered` the expected result; an empty optional stands for no
// name on either side.
struct NameRow {
    const char *name;
    std::optional<QString> accountName;
    std::optional<QString> remembered;
};

// gtest finds this by the row's namespace and prints the name in a failure, in place of the raw
// bytes of the struct.
void PrintTo(const NameRow &row, std::ostream *out) { *out << row.name; }

class RememberedName : public ::testing::TestWithParam<NameRow> {};

TEST_P(RememberedName, PhoneNamesAreRememberedInInternationalForm)
{
    EXPECT_EQ(app::rememberedSignInName(GetParam().accountName), GetParam().remembered);
}

// Digits alone get a "+" in front, and a number that has one loses its spaces: "+86 138 0013 8000"
// gives "+8613800138000". Names with letters pass unchanged, even with digits in them, as in
// "swift_fox_17".
INSTANTIATE_TEST_SUITE_P(
    Rows, RememberedName,
    ::testing::Values(NameRow{"email_as_is", QStringLiteral("bob@example.com"), QStringLiteral("bob@example.com")},
                      NameRow{"user_name_as_is", QStringLiteral("swift_fox_17"), QStringLiteral("swift_fox_17")},
                      NameRow{"prefixed_phone", QStringLiteral("8613800138000"), QStringLiteral("+8613800138000")},
                      NameRow{"international_phone", QStringLiteral("+86 138 0013 8000"), QStringLiteral("+8613800138000")},
                      // The service's name carries its calling code: no default code goes in front of another.
                      NameRow{"phone_of_another_country", QStringLiteral("79161234567"), QStringLiteral("+79161234567")},
                      NameRow{"none_removes_it", std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<NameRow> &row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mirrow::test
