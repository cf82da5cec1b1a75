// The channel and source reset the configuration can order: when it applies, when it asks, what it stores.
#include "config_fixture.h"
#include "core/config/channel_reset.h"
#include "core/i18n/locale_model.h"
#include "support/fake_root_view.h"

using namespace mirrow;
using namespace mirrow::app;
using namespace mirrow::test;

namespace {

// A fixed clock makes the ages in the table exact, so that a case can sit right on the limit of
// days.
const QDateTime kNow(QDate(2026, 6, 10), QTime(12, 0), Qt::UTC);

class ChannelResetTest : public ConfigTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it resets the state and sets the channel to "seo",
        // the value the cases expect when nothing is changed.
        ConfigTest::SetUp();
        AppIdentity::setClipboardSource(QStringLiteral("old-source"));
        environment.now = [] { return kNow; };
        // Three polls of one millisecond keep the wait for a view that never mounts short.
        environment.contextPoll = std::chrono::milliseconds(1);
        environment.contextPolls = 3;
    }
    void configure(const QString &order, const QDateTime &installed)
    {
        // The order is stored as JSON text, the form in which the configuration map carries it, so
        // parsing it is part of what the cases cover.
        RemoteConfig::instance().replace({{QStringLiteral("app_reset_channel_and_source"), order}});
        runTask(preferences->prefsSetString("appInstallTime", installed.toString(Qt::ISODateWithMs)));
    }
    void check()
    {
        runTask(checkChannelSourceReset(root, environment));
        settle();
    }
    std::optional<QString> stored(const char *key) const { return preferences->prefsGetString(key); }

    // The screen the dialog shows over, answering it with a scripted result.
    FakeRootView root;
    ChannelResetEnvironment environment;
};

// `answer` is what the dialog returns, where an empty QVariant stands for dismissing it. `channel`
// and `source` are the values expected in the preferences, and nullopt means that nothing is
// stored.
struct ResetCase {
    const char *name;
    QString order;
    qint64 installedSecondsAgo;
    QVariant answer;
    bool dialog;
    std::optional<QString> channel;
    std::optional<QString> source;
};

class ChannelResetPathTest : public ChannelResetTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ChannelResetPathTest, AppliesAsksOrLeavesAlone)
{
    const ResetCase c = GetParam();
    root.answer = c.answer;
    configure(c.order, kNow.addSecs(-c.installedSecondsAgo));
    check();
    EXPECT_EQ(root.dialogs.size(), c.dialog ? 1 : 0) << c.name;
    EXPECT_EQ(stored("resetChannel"), c.channel) << c.name;
    EXPECT_EQ(stored("resetSource"), c.source) << c.name;
    // Where nothing is stored the identity must keep its start values, so a reset shows in the
    // preferences and in the running app together or in neither.
    EXPECT_EQ(AppIdentity::channel(), c.channel.value_or("seo")) << c.name;
    EXPECT_EQ(AppIdentity::clipboardSource(), c.source.value_or("old-source")) << c.name;
}

constexpr qint64 kDay = 86'400;

// Without its own `days` an order applies from 7 days on, the limit included: 7 * 86'400 = 604'800
// seconds are enough, 3'600 fewer are not. A changed source asks first unless the order is silent,
// while the same source resets the channel without asking. A `days` given as text stops the order
// even after 30 days.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelResetPathTest,
    ::testing::Values(
        ResetCase{"silent new source", R"({"silent":true,"channel":"web","source":"s2"})", 7 * kDay, {}, false,
                  QString("web"), QString("s2")},
        ResetCase{"asked and confirmed", R"({"channel":"web","source":"s2"})", 8 * kDay, true, true, QString("web"),
                  QString("s2")},
        ResetCase{"asked and dismissed", R"({"channel":"web","source":"s2"})", 8 * kDay, QVariant(), true,
                  std::nullopt, std::nullopt},
        ResetCase{"same source: channel alone", R"({"channel":"web","source":"old-source"})", 7 * kDay, {}, false,
                  QString("web"), std::nullopt},
        ResetCase{"too young", R"({"channel":"web"})", 7 * kDay - 3600, {}, false, std::nullopt, std::nullopt},
        ResetCase{"own days", R"({"days":2,"channel":"web"})", 2 * kDay, {}, false, QString("web"), std::nullopt},
        ResetCase{"days as text", R"({"days":"1","channel":"web"})", 30 * kDay, {}, false, std::nullopt,
                  std::nullopt},
        ResetCase{"empty order", R"({})", 30 * kDay, {}, false, std::nullopt, std::nullopt}),
    ConfigTest::caseName<::testing::TestParamInfo<ResetCase>>);

TEST_F(ChannelResetTest, AForcedDialogCannotBeDismissed)
{
    root.answer = true;
    // The order names only a source, so the channel must stay unstored although the dialog was
    // confirmed.
    configure(R"({"force":"on","source":"s2"})", kNow.addDays(-10));
    check();
    ASSERT_EQ(root.dialogs.size(), 1);
    EXPECT_FALSE(root.dialogs[0].dismissible);
    EXPECT_EQ(root.dialogs[0].title, translate("reset_channel_source_title"));
    EXPECT_EQ(root.dialogs[0].buttonLabel, translate("update_button"));
    EXPECT_EQ(stored("resetSource"), std::optional<QString>("s2"));
    EXPECT_EQ(stored("resetChannel"), std::nullopt);
    EXPECT_TRUE(channelSourceResetDialog(false).dismissible);
}

TEST_F(ChannelResetTest, NothingHappensWithoutAMountedViewOrAnInstallTime)
{
    root.up = [] { return false; };
    configure(R"({"channel":"web"})", kNow.addDays(-10));
    check();
    EXPECT_EQ(stored("resetChannel"), std::nullopt);

    // The view is back and only the install time is missing, so each of the two conditions is
    // shown to stop the reset alone.
    root.up = [] { return true; };
    runTask(preferences->removePreference("appInstallTime"));
    check();
    EXPECT_EQ(stored("resetChannel"), std::nullopt);
}

TEST_F(ChannelResetTest, WaitsForTheViewToMount)
{
    int asks = 0;
    // The first two asks say no and the third says yes, the last that contextPolls = 3 allows for.
    // The count of exactly 3 shows that asking ends once the view is up.
    root.up = [&] { return ++asks >= 3; };
    configure(R"({"channel":"web"})", kNow.addDays(-10));
    check();
    EXPECT_EQ(asks, 3);
    EXPECT_EQ(stored("resetChannel"), std::optional<QString>("web"));
}

}  // namespace
