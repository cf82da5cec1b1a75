// The home screen's rules that need no window: the status word, the connect button's look, the popup's
// count, the expiry notice, the guest refusals and the remaining traffic.
#include <gtest/gtest.h>

#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "support/fake_session_neighbours.h"
#include "ui/home/views/connect_area_values.h"
#include "ui/home/guest_session.h"
#include "ui/home/home_notices.h"
#include "ui/home/home_page_state.h"
#include "ui/home/home_status.h"

namespace mirrow::test {
namespace {

// Checks the home screen's decisions by calling their functions directly with plain values,
// without a window or a service. Most rules are tables: a row struct holds inputs and expected
// results, one parameterised body compares them, and the row's name labels the case. The popup
// rule is played through several starts instead, because its caller carries the stored text and
// count from one decision to the next. The remaining-traffic check needs a user model, which it
// builds over fakes.
struct StatusCase {
    std::string name;
    app::StatusInputs inputs;
    const char *word;
};

class StatusWordTest : public ::testing::TestWithParam<StatusCase> {};

// With the tunnel up and no attempt running, a failed probe still reads "connected"; only a
// pending one with isConnected false reads "connecting". During an attempt the mode decides: the
// helper row is already "connected", while the tunnel row stays "connecting" although it is
// verified.
TEST_P(StatusWordTest, FollowsTunnelProbeAndAttempt)
{
    EXPECT_EQ(app::statusWordFor(GetParam().inputs), QString::fromLatin1(GetParam().word));
}

// tunneled, connected, isConnected, busy, helperMode
INSTANTIATE_TEST_SUITE_P(
    Table, StatusWordTest,
    ::testing::Values(StatusCase{"down_idle", {false, app::Verification::Pending, false, false, true}, "disconnected"},
                      StatusCase{"down_busy", {false, app::Verification::Pending, false, true, true}, "disconnecting"},
                      StatusCase{"up_verified", {true, app::Verification::Verified, true, false, true}, "connected"},
                      StatusCase{"up_unverified_probe_off", {true, app::Verification::Pending, true, false, false}, "connected"},
                      StatusCase{"up_probe_failed_marked", {true, app::Verification::Failed, false, false, true}, "connected"},
                      StatusCase{"up_waiting_probe", {true, app::Verification::Pending, false, false, true}, "connecting"},
                      StatusCase{"helper_attempt_up", {true, app::Verification::Pending, true, true, true}, "connected"},
                      StatusCase{"tunnel_attempt_up", {true, app::Verification::Verified, true, true, false}, "connecting"}),
    [](const auto &row) { return row.param.name; });

// The word is joined to the finer mode, then to the coarser one, then stands alone. The list
// comparison checks the order as well as the keys.
TEST(StatusTextKeys, MostSpecificFirstThenTheWord)
{
    EXPECT_EQ(app::statusTextKeys("connected", "split_tun_domain_included", "split"),
              (QStringList{"connected_split_tun_domain_included", "connected_split", "connected"}));
}

struct VisualCase {
    std::string name;
    const char *word;
    // Separates the two "connecting" rows, which differ only in brightness: 0.5 with the tunnel
    // down, 1.0 with it up.
    bool tunnelUp;
    int dashes;
    bool spinning;
    bool reverse;
    bool glow;
    // Does not follow the tunnel alone: "disconnecting" is dimmed to 0.5 while the tunnel is still
    // up.
    double brightness;
};

class ConnectVisualTest : public ::testing::TestWithParam<VisualCase> {};

TEST_P(ConnectVisualTest, StateTable)
{
    const VisualCase &row = GetParam();
    const app::ConnectVisual visual = app::connectVisualFor(row.word, row.tunnelUp);
    EXPECT_EQ(visual.dashCount, row.dashes);
    EXPECT_EQ(visual.spinning, row.spinning);
    EXPECT_EQ(visual.reverse, row.reverse);
    EXPECT_EQ(visual.glow, row.glow);
    // The spread has no column of its own because it follows from the glow: 20 with it, 0 without.
    EXPECT_DOUBLE_EQ(visual.glowSpread, row.glow ? 20 : 0);
    EXPECT_DOUBLE_EQ(visual.brightness, row.brightness);
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectVisualTest,
                         ::testing::Values(VisualCase{"disconnected", "disconnected", false, 12, false, false, false, 0.5},
                                           VisualCase{"connecting_down", "connecting", false, 12, true, false, false, 0.5},
                                           VisualCase{"connecting_up", "connecting", true, 12, true, false, false, 1.0},
                                           VisualCase{"connected", "connected", true, 30, false, false, true, 1.0},
                                           VisualCase{"disconnecting", "disconnecting", true, 12, true, true, false, 0.5}),
                         [](const auto &row) { return row.param.name; });

// One notice text over several starts: shown up to the limit, a new text starts again, "not show again"
// ends it.
TEST(HomePopupCount, LimitNewTextAndNotShowAgain)
{
    const int limit = 3;
    // `count` and `stored` stand for what is remembered between starts; the decision function gets
    // them passed in each time.
    int count = 0;
    QString stored;
    int shows = 0;
    // One start more than the limit, so that the last one must be refused: the total is 3, not 4.
    for (int start = 0; start < 4; ++start) {
        const app::HomePopupDecision decision = app::decideHomePopup("sale", stored, count, limit);
        // The reset has to come before the count after closing is worked out, or a new text would
        // go on from the old text's count.
        if (decision.resetCount)
            count = 0;
        if (decision.show) {
            ++shows;
            stored = "sale";
            count = app::homePopupCountAfterClose(count, limit, false);
        }
    }
    EXPECT_EQ(shows, 3);

    // The loop has used up the count for "sale", so showing here proves that a changed text
    // overrides a spent limit.
    const app::HomePopupDecision fresh = app::decideHomePopup("new sale", stored, count, limit);
    EXPECT_TRUE(fresh.show);
    EXPECT_TRUE(fresh.resetCount);
    // "Not show again" jumps straight to the limit, from 0 to 3 here, and the next check shows
    // that the same text then stays away.
    EXPECT_EQ(app::homePopupCountAfterClose(0, limit, true), limit);
    EXPECT_FALSE(app::decideHomePopup("new sale", "new sale", limit, limit).show);
    // An empty text is not shown even though its count is below the limit.
    EXPECT_FALSE(app::decideHomePopup("", "", 0, limit).show);
    // A limit of zero never shows even a new text.
    EXPECT_FALSE(app::decideHomePopup("x", "y", 0, 0).show);
}

struct ExpiryCase {
    std::string name;
    bool signedIn;
    const char *type;
    qint64 remainingMs;
    // No value means no notice, while 0 is a real notice for the last day; the two must not be
    // confused.
    std::optional<qint64> days;
};

class ExpiryNoticeTest : public ::testing::TestWithParam<ExpiryCase> {};

// Days are cut down to whole ones before the comparison: 7 days 23 hours is 191 hours and gives 7,
// while 192 hours is a full 8 days and gives no notice. An empty plan type is treated as free, and
// "regular" counts as paid.
TEST_P(ExpiryNoticeTest, WholeDaysForPaidPlansWithinAWeek)
{
    const ExpiryCase &row = GetParam();
    EXPECT_EQ(app::expiryNoticeDays(row.signedIn, row.type, row.remainingMs), row.days);
}

// In milliseconds, the unit of remainingMs: five hours are 18,000,000.
constexpr qint64 kHour = 3600 * 1000;
INSTANTIATE_TEST_SUITE_P(Table, ExpiryNoticeTest,
                         ::testing::Values(ExpiryCase{"seven_days_23h", true, "vip", (7 * 24 + 23) * kHour, 7},
                                           ExpiryCase{"eight_days", true, "vip", 8 * 24 * kHour, std::nullopt},
                                           ExpiryCase{"free_never", true, "free", kHour, std::nullopt},
                                           ExpiryCase{"no_type_counts_free", true, "", kHour, std::nullopt},
                                           ExpiryCase{"signed_out", false, "vip", kHour, std::nullopt},
                                           ExpiryCase{"last_hours", true, "regular", 5 * kHour, 0}),
                         [](const auto &row) { return row.param.name; });

struct ReasonCase {
    std::string name;
    // No value stands for a refusal without a reason, which gives an empty message; an unknown
    // reason is shown word for word.
    std::optional<QString> reason;
    const char *message;  // a translation key, or the text itself
    bool translated;
    // Set only for "over limit guest". "invalid client ip" shares its message but does not mark
    // the trial as used, so the flag cannot be derived from the text.
    bool trialUsed;
};

class GuestReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(GuestReasonTest, MapsTheServiceReason)
{
    const ReasonCase &row = GetParam();
    const app::GuestFailureText text = app::guestFailureText(row.reason);
    // Known reasons are compared through translate(), so the check does not depend on the wording
    // of the current language.
    EXPECT_EQ(text.message, row.translated ? app::translate(row.message) : QString::fromUtf8(row.message));
    EXPECT_EQ(text.trialUsed, row.trialUsed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GuestReasonTest,
    ::testing::Values(ReasonCase{"redis", QString("not connect redis"), "guest_mode_off_msg", true, false},
                      ReasonCase{"record", QString("record not found"), "guest_mode_off_msg", true, false},
                      ReasonCase{"client_ip", QString("invalid client ip"), "guest_mode_limit_reached", true, false},
                      ReasonCase{"over_limit", QString("over limit guest"), "guest_mode_limit_reached", true, true},
                      ReasonCase{"unknown", QString("try later"), "try later", false, false},
                      ReasonCase{"no_text", std::nullopt, "", false, false}),
    [](const auto &row) { return row.param.name; });

TEST(RemainingData, NoSessionUnlimitedAndSizes)
{
    EXPECT_EQ(app::remainingDataText(nullptr), "0 B");
    // Declared before the model so that it is destroyed after it.
    test::FakeSessionNeighbours neighbours;
    app::UserModel model(neighbours.dependencies({}));
    EXPECT_EQ(app::remainingDataText(&model), "0 B");
    app::User user;
    // A session without a flow value means unlimited traffic, unlike having no session, which
    // reads "0 B".
    user.flow = std::nullopt;
    model.setSession(user);
    EXPECT_EQ(app::remainingDataText(&model), "∞");
    // 1536 bytes are 1.5 KB, shown rounded to a whole 2 KB.
    user.flow = 1536;
    model.setSession(user);
    EXPECT_EQ(app::remainingDataText(&model), "2 KB");
    // An overdrawn allowance is shown as zero, not as a negative size.
    user.flow = -5;
    model.setSession(user);
    EXPECT_EQ(app::remainingDataText(&model), "0 B");
    model.setSession(std::nullopt);
}

}  // namespace
}  // namespace mirrow::test
