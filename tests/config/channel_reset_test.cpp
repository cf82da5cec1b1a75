// The channel and source reset the configuration can order: when it applies, when it asks, what it stores.
#include "config_fixture.h"
#include "core/config/channel_reset.h"
#include "core/i18n/locale_model.h"

using namespace mirrow;
using namespace mirrow::app;
using namespace mirrow::test;

namespace {

// Answers every dialog with a scripted result and remembers what it was asked to show.
class ScriptedPresenter final : public DialogPresenter {
public:
    QList<DialogRequest> shown;
    QVariant answer;
    AsyncResult<QVariant> show(QWidget *, const DialogRequest &request) override
    {
        shown.append(request);
        AsyncResult<QVariant> result;
        result.resolve(answer);
        return result;
    }
};

const QDateTime kNow(QDate(2026, 6, 10), QTime(12, 0), Qt::UTC);

class ChannelResetTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        setDialogPresenter(presenter);
        AppIdentity::setClipboardSource(QStringLiteral("old-source"));
        environment.now = [] { return kNow; };
        environment.rootContext = [this] { return &view; };
        environment.contextPoll = std::chrono::milliseconds(1);
        environment.contextPolls = 3;
    }
    void TearDown() override
    {
        setDialogPresenter(nullptr);
        ConfigTest::TearDown();
    }

    void configure(const QString &order, const QDateTime &installed)
    {
        RemoteConfig::instance().replace({{QStringLiteral("app_reset_channel_and_source"), order}});
        runTask(preferences->prefsSetString("appInstallTime", installed.toString(Qt::ISODateWithMs)));
    }
    void check()
    {
        runTask(checkChannelSourceReset(environment));
        settle();
    }
    std::optional<QString> stored(const char *key) const { return preferences->prefsGetString(key); }

    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    QWidget view;
    ChannelResetEnvironment environment;
};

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
    presenter->answer = c.answer;
    configure(c.order, kNow.addSecs(-c.installedSecondsAgo));
    check();
    EXPECT_EQ(presenter->shown.size(), c.dialog ? 1 : 0) << c.name;
    EXPECT_EQ(stored("resetChannel"), c.channel) << c.name;
    EXPECT_EQ(stored("resetSource"), c.source) << c.name;
    EXPECT_EQ(AppIdentity::channel(), c.channel.value_or("seo")) << c.name;
    EXPECT_EQ(AppIdentity::clipboardSource(), c.source.value_or("old-source")) << c.name;
}

constexpr qint64 kDay = 86'400;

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
    presenter->answer = true;
    configure(R"({"force":"on","source":"s2"})", kNow.addDays(-10));
    check();
    ASSERT_EQ(presenter->shown.size(), 1);
    EXPECT_FALSE(presenter->shown[0].dismissible);
    EXPECT_EQ(presenter->shown[0].title, translate("reset_channel_source_title"));
    EXPECT_EQ(presenter->shown[0].buttonLabel, translate("update_button"));
    EXPECT_EQ(stored("resetSource"), std::optional<QString>("s2"));
    EXPECT_EQ(stored("resetChannel"), std::nullopt);
    EXPECT_TRUE(channelSourceResetDialog(false).dismissible);
}

TEST_F(ChannelResetTest, NothingHappensWithoutAMountedViewOrAnInstallTime)
{
    environment.rootContext = [] { return static_cast<QWidget *>(nullptr); };
    configure(R"({"channel":"web"})", kNow.addDays(-10));
    check();
    EXPECT_EQ(stored("resetChannel"), std::nullopt);

    environment.rootContext = [this] { return &view; };
    runTask(preferences->removePreference("appInstallTime"));
    check();
    EXPECT_EQ(stored("resetChannel"), std::nullopt);
}

TEST_F(ChannelResetTest, WaitsForTheViewToMount)
{
    int asks = 0;
    environment.rootContext = [&]() -> QWidget * { return ++asks < 3 ? nullptr : &view; };
    configure(R"({"channel":"web"})", kNow.addDays(-10));
    check();
    EXPECT_EQ(asks, 3);
    EXPECT_EQ(stored("resetChannel"), std::optional<QString>("web"));
}

}  // namespace
