/*
 * Exercises how the app picks, ranks and remembers API hosts, from the administrator's own host to
 * lists read out of web pages. The registry is a process-wide singleton, so the fixture resets it
 * around each test that uses it, and a test then feeds it known hosts and statuses before asking
 * for an answer. Pure functions, such as failure grouping and the failure report, are checked
 * without that fixture. Table-driven suites hold one case per input shape, and each case name
 * becomes part of the test name.
 */
#include <QJsonArray>
#include <QJsonDocument>

#include "api/hosts/built_in_hosts.h"
#include "core/analytics/analytics_service.h"
#include "api/hosts/host_discovery.h"
#include "api/hosts/host_pages.h"
#include "hosts_fixture.h"

namespace mirrow::test {
namespace {

using app::HostRegistry;
using app::HostStatus;

// The tests use 1 for a healthy host, 0 for a pending one and -1 for a failed one. A smaller
// duration means a faster host. The time is taken at the call, so each status counts as fresh.
HostStatus status(int value, qint64 duration, const QString &protocol = QStringLiteral("http"))
{
    return HostStatus{QDateTime::currentDateTime(), duration, value, protocol};
}

// Adds nothing to the fixture. It gives these tests their own suite name, because GoogleTest
// requires all tests of one suite to share one fixture class.
class RegistryTest : public HostsTest {};

TEST_F(RegistryTest, SavedAdminHostCountsOnlyAfterTheServiceConfirmedTheRole)
{
    ASSERT_TRUE(runTask(preferences->prefsSetString("host", "https://admin.test")));
    // A stored record that claims the role, never confirmed in this run.
    app::User stored;
    stored.token = QStringLiteral("t");
    stored.roles = {QStringLiteral("admin")};
    // Assigned directly, without going through a service reply or confirmAdmin(), so the gate that
    // SetUp reset is still closed although the roles list says admin.
    session.user = stored;
    EXPECT_EQ(app::manualHost(), std::nullopt);

    confirmAdmin();
    EXPECT_EQ(app::manualHost(), std::optional<QString>("https://admin.test"));

    // Signed out (no session holds the role any more): closed again.
    session.user.reset();
    // Only the session user is removed here; the confirmation noted by confirmAdmin() is not
    // withdrawn. The answer therefore has to depend on the current session as well as on the
    // confirmation.
    EXPECT_EQ(app::manualHost(), std::nullopt);
}

// An administrator who signs in during the run: the sign-in's reply is the service naming the role, so the
// saved host counts without a restart; a later reply for the account without the role closes it again.
TEST_F(RegistryTest, SavedAdminHostCountsForAnAdministratorWhoSignedInDuringTheRun)
{
    ASSERT_TRUE(runTask(preferences->prefsSetString("host", "https://admin.test")));
    // Takes the roles as raw JSON text and parses a whole status reply. The uid stays 7 in every
    // reply, so a second call speaks about the same account as the first.
    const auto reply = [](const char *roles) {
        const QByteArray text = QByteArray(R"({"status":"ok","token":{"token":"t"},"user":{"uid":7,"roles":)") + roles + "}}";
        return app::userFromStatusReply(QJsonDocument::fromJson(text).object());
    };
    session.user = reply(R"(["admin"])");
    EXPECT_EQ(app::manualHost(), std::optional<QString>("https://admin.test"));

    // The second reply is made for its side effect only, and its returned user is dropped. Putting
    // back the copy that still lists admin shows that the host is closed by what the service last
    // said, not by the roles held in the session.
    app::User stale = *session.user;
    reply(R"([])");
    session.user = stale;
    EXPECT_EQ(app::manualHost(), std::nullopt) << "the service no longer names the role for the account";
}

// The session the context acts as is the one last named while it lives: a model that went (a background job's,
// at the job's end) leaves no session behind for the admin host or a token to be read from.
TEST_F(RegistryTest, TheSessionActedAsIsTheNamedOneWhileItLives)
{
    auto &hosts = HostRegistry::instance();
    {
        // Lives only to the end of this block while the registry still has it as the named
        // session. The check after the block would read a destroyed object if the registry did not
        // notice that it went.
        FakeSessionUser job;
        job.user = app::User{};
        job.user->token = QStringLiteral("job-token");
        hosts.setSession(&job);
        ASSERT_TRUE(hosts.sessionUser());
        EXPECT_EQ(hosts.sessionUser()->token, "job-token");
    }
    EXPECT_FALSE(hosts.sessionUser()) << "the named session is gone";

    session.user = app::User{};
    session.user->token = QStringLiteral("ui-token");
    hosts.setSession(&session);
    EXPECT_EQ(hosts.sessionUser()->token, "ui-token");
    // Passing null names no session at all, so no user is reported even though the fixture's
    // session still exists and still holds its token.
    hosts.setSession(nullptr);
    EXPECT_FALSE(hosts.sessionUser());
}

TEST_F(RegistryTest, SortsHealthyThenUntestedThenFailedAndFasterFirst)
{
    auto &hosts = HostRegistry::instance();
    hosts.setHostStatus("failed", status(-1, 5));
    hosts.setHostStatus("slow", status(1, 300));
    hosts.setHostStatus("pending", status(0, 0));
    hosts.setHostStatus("fast", status(1, 20));
    hosts.setHostStatus("failed-fast", status(-1, 1));
    // "untested" has no status entry, while "pending" has one with value 0; both land in the
    // middle group. Within the healthy group 20 comes before 300, and within the failed group 1
    // comes before 5.
    QStringList list{"failed", "untested", "slow", "pending", "fast", "failed-fast"};
    hosts.sortHostsByHealth(list);
    // Untested and pending hosts compare equal and keep their order.
    EXPECT_EQ(list, (QStringList{"fast", "slow", "untested", "pending", "failed-fast", "failed"}));
}

TEST_F(RegistryTest, FastestHostsAreKnownHealthyOnesOnly)
{
    auto &hosts = HostRegistry::instance();
    hosts.setKnownHosts({"https://a", "https://b", "tcp://c:637", "tcp://d:637"});
    // The quickest of all at 1, yet never chosen, because it is missing from the known hosts set
    // above. The failed TCP host with duration 2 is passed over in the same way in favour of the
    // healthy one at 90.
    hosts.setHostStatus("https://unknown", status(1, 1));
    hosts.setHostStatus("https://a", status(1, 40));
    hosts.setHostStatus("https://b", status(1, 40));
    hosts.setHostStatus("tcp://c:637", status(-1, 2, "zpq"));
    hosts.setHostStatus("tcp://d:637", status(1, 90, "zpq"));
    // Equal durations: the first entry wins (strictly smaller replaces).
    EXPECT_EQ(hosts.fastestHealthyHost(), std::optional<QString>("https://a"));
    EXPECT_EQ(hosts.fastestTcpHost(), std::optional<QString>("tcp://d:637"));
    // Replacing the known hosts leaves the recorded statuses in place, but none of them belongs to
    // a known host any more, so both lookups come back empty.
    hosts.setKnownHosts({"https://elsewhere"});
    EXPECT_FALSE(hosts.fastestHealthyHost());
    EXPECT_FALSE(hosts.fastestTcpHost());
}

TEST_F(RegistryTest, WebContentHostPrefersKnownHttpHostsAndKeepsItsLastAnswer)
{
    auto &hosts = HostRegistry::instance();
    hosts.setKnownHosts({"https://known"});
    hosts.setHostStatus("https://stranger", status(1, 5));
    hosts.setHostStatus("https://known", status(1, 50));
    hosts.setHostStatus("tcp://wire:637", status(1, 1, "zpq"));
    // The known host wins at 50 against the stranger's 5, so being known outranks speed. The TCP
    // host at 1 is not a candidate, since web content needs an HTTP host.
    EXPECT_EQ(hosts.webContentHost(), std::optional<QString>("https://known"));

    // Unknown now: recomputed over all healthy HTTP hosts, none of them known.
    hosts.setKnownHosts({"https://other"});
    // With no known host healthy, speed decides among the rest: 5 beats 50. This call also matters
    // for the last check, which expects the answer given here to be kept.
    EXPECT_EQ(hosts.webContentHost(), std::optional<QString>("https://stranger"));

    // No healthy HTTP host at all: the previous answer stays.
    hosts.setHostStatus("https://stranger", status(-1, 5));
    // Both HTTP hosts have now failed. The TCP host is still healthy, but it does not step in for
    // them.
    hosts.setHostStatus("https://known", status(-1, 50));
    EXPECT_EQ(hosts.webContentHost(), std::optional<QString>("https://stranger"));
}

TEST_F(RegistryTest, NoteTestHostTellsWhetherTheBaseIsKnown)
{
    auto &hosts = HostRegistry::instance();
    hosts.setKnownHosts({"https://a"});
    hosts.setBaseUrl("https://a");
    // Without an argument the base URL set just before is judged. The later call passes a host
    // explicitly, and that one decides the result instead.
    hosts.noteTestHost();
    EXPECT_TRUE(hosts.baseUrlKnown());
    hosts.noteTestHost(QStringLiteral("https://b"));
    EXPECT_FALSE(hosts.baseUrlKnown());
}

// The analytics default "test_hub" names the administrator's manual host while the base is not a known
// host, and is none otherwise (never an empty text sent with every event).
TEST_F(RegistryTest, TheTestHubDefaultIsTheManualHostOnlyForAnUnknownBase)
{
    struct Case {
        const char *name;
        const char *manual;  // nullptr: no manual host (the cases without one come first)
        bool baseKnown;
        std::optional<QString> testHub;
    };
    // The order matters: the stored manual host and the confirmed role are not undone between
    // iterations, so a case without a manual host would fail if it came after one that has it.
    const Case cases[] = {
        {"unknown base, no manual host", nullptr, false, std::nullopt},
        {"unknown base, a manual host", "https://admin.test", false, QStringLiteral("https://admin.test")},
        {"known base", "https://admin.test", true, std::nullopt},
    };
    auto analytics = std::make_shared<app::AnalyticsService>();
    app::ServiceLocator::instance().registerSingleton<app::AnalyticsService>(analytics);
    auto &hosts = HostRegistry::instance();
    hosts.setKnownHosts({"https://a"});
    for (const Case &c : cases) {
        if (c.manual) {
            confirmAdmin();
            ASSERT_TRUE(runTask(preferences->prefsSetString("host", QString::fromLatin1(c.manual))));
        }
        // This call refreshes the analytics default, so the manual host and the role must be in
        // place before it and the default can only be read after it.
        hosts.noteTestHost(QString::fromLatin1(c.baseKnown ? "https://a" : "https://b"));
        const QVariant testHub = analytics->defaultParameters().value(QStringLiteral("test_hub"));
        // Presence is checked apart from the value: with no test host the key must still be there,
        // holding an invalid variant. An empty string would be a valid variant and fail the
        // comparison below.
        ASSERT_TRUE(analytics->defaultParameters().contains(QStringLiteral("test_hub"))) << c.name;
        EXPECT_EQ(testHub.isValid() ? std::optional<QString>(testHub.toString()) : std::nullopt, c.testHub) << c.name;
    }
    // TearDown does not touch the locator, so the analytics service is dropped here to keep it out
    // of later tests. SetUp registers its own services again for each test.
    app::ServiceLocator::instance().reset();
}

TEST_F(RegistryTest, KnownHostsStartAsACopyOfTheSavedOnesAndTheConfiguredBase)
{
    qputenv("MIRROW_FAKE_SERVICE_URL", "http://127.0.0.1:9999/");
    HostRegistry::instance().reset();
    auto &hosts = HostRegistry::instance();
    hosts.setSavedHosts({"https://saved"});
    EXPECT_EQ(hosts.baseUrl(), "http://127.0.0.1:9999");
    EXPECT_EQ(hosts.knownHosts(), (QStringList{"https://saved", "http://127.0.0.1:9999"}));
    // Later changes of the saved list do not reach the working copy.
    hosts.setSavedHosts({"https://other"});
    EXPECT_EQ(hosts.knownHosts().size(), 2);
    // The variable belongs to the whole process. The checks above are EXPECTs, which do not leave
    // the test on failure, so this line is still reached.
    qunsetenv("MIRROW_FAKE_SERVICE_URL");
}

// An absent optional means that nothing is written to that store, which differs from storing an
// empty list.
struct SavedListCase {
    const char *name;
    std::optional<QString> secureHosts;  // JSON stored under "hostList"
    std::optional<QStringList> preferenceHosts;
    QStringList expected;
};

// Uses WithParamInterface because HostsTest already derives from testing::Test; TestWithParam
// would bring in a second Test base.
class SavedListsTest : public HostsTest, public ::testing::WithParamInterface<SavedListCase> {};

TEST_P(SavedListsTest, LoadsTheSavedListsFromSecureStorageElseThePreferences)
{
    const SavedListCase &c = GetParam();
    // Preset so that a case which keeps the old list can be told apart from one which empties it.
    HostRegistry::instance().setSavedHosts({"https://before"});
    if (c.secureHosts) {
        ASSERT_TRUE(runTask(app::secureWrite("hostList", *c.secureHosts)));
    }
    if (c.preferenceHosts) {
        ASSERT_TRUE(runTask(platform.preferences->setValue("hostList", *c.preferenceHosts)));
    }
    ASSERT_TRUE(runTask(app::secureWrite("needleList", QStringLiteral(R"(["https://page"])"))));
    runTask(app::loadSavedHostLists());
    EXPECT_EQ(HostRegistry::instance().savedHosts(), c.expected);
    EXPECT_EQ(HostRegistry::instance().savedNeedlePages(), QStringList{"https://page"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedListsTest,
    ::testing::Values(SavedListCase{"secure", R"(["https://a","https://b"])", QStringList{"https://p"}, {"https://a", "https://b"}},
                      SavedListCase{"preferences", std::nullopt, QStringList{"https://p"}, {"https://p"}},
                      SavedListCase{"emptyListKeepsTheOld", "[]", std::nullopt, {"https://before"}},
                      SavedListCase{"notAList", R"({"a":1})", QStringList{"https://p"}, {"https://before"}},
                      SavedListCase{"nothingStored", std::nullopt, std::nullopt, {"https://before"}}),
    [](const auto &param) { return std::string(param.param.name); });

// An absent message or code leaves its key out of the error object altogether, instead of storing
// an empty text.
QJsonObject failure(const QString &host, std::optional<QString> message, std::optional<QString> code)
{
    QJsonObject error;
    if (message)
        error.insert("message", *message);
    if (code)
        error.insert("error_code", *code);
    return QJsonObject{{"host", host}, {"error", error}};
}

// A failure without a message contributes an empty string, so the result keeps one entry per
// failure, in order.
QStringList messagesOf(const QList<QJsonObject> &failures)
{
    QStringList messages;
    for (const QJsonObject &f : failures)
        messages.append(f.value("error").toObject().value("message").toString());
    return messages;
}

struct GroupingCase {
    const char *name;
    QList<QJsonObject> failures;
    QStringList expectedMessages;
};

class FailureGroupingTest : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(FailureGroupingTest, GroupsByErrorCodeInOrderOfFirstAppearance)
{
    EXPECT_EQ(messagesOf(app::groupFailures(GetParam().failures)), GetParam().expectedMessages);
}

// Each expected text is the message of the group's first failure followed by the group's size:
// three failures with 6004 give "timed out3". The number is left off only when one group covers
// every failure, as with "down" for two out of two. In "missingCodeIs9500" the failure without a
// code joins the one with 9500, giving "x2".
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureGroupingTest,
    ::testing::Values(
        GroupingCase{"twoGroups",
                     {failure("a", "timed out", "6004"), failure("b", "refused", "9500"), failure("c", "timed out", "6004"),
                      failure("d", "timed out", "6004")},
                     {"timed out3", "refused1"}},
        GroupingCase{"oneGroupHoldsAll", {failure("a", "down", "7400"), failure("b", "down", "7400")}, {"down"}},
        GroupingCase{"missingCodeIs9500",
                     {failure("a", "x", std::nullopt), failure("b", "y", "9500"), failure("c", "z", "6005")},
                     {"x2", "z1"}},
        // A failure without a message is left out of the groups but still counts for "every failure".
        GroupingCase{"withoutMessage", {failure("a", std::nullopt, "6004"), failure("b", "late", "6004")}, {"late1"}},
        GroupingCase{"none", {}, {}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(FailureReport, OneEntryPerFailureWithNullHoles)
{
    // The second entry has no error object at all, yet it must still take a place in every column,
    // so that index 1 refers to the same host throughout.
    const QList<QJsonObject> failures{failure("https://a", "down", "7400"), QJsonObject{{"host", "https://b"}, {"ok", "ok"}}};
    const app::FieldMap fields = app::failureReportFields(failures);
    EXPECT_EQ(fields.keys(), (QStringList{"hub_invalid", "msg", "error_type", "error_code"}));
    EXPECT_EQ(fields.value("hub_invalid").toList(), (QVariantList{"https://a", "https://b"}));
    const QVariantList messages = fields.value("msg").toList();
    // An ASSERT, because the lines below index into the list and must not run if it is shorter.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], QVariant("down"));
    EXPECT_TRUE(messages[1].isNull());
    EXPECT_EQ(fields.value("error_type").toList().size(), 2);
    EXPECT_TRUE(fields.value("error_code").toList()[1].isNull());

    // No failures still give all four keys, with an empty host list rather than a missing one.
    const app::FieldMap empty = app::failureReportFields({});
    EXPECT_EQ(empty.keys().size(), 4);
    EXPECT_TRUE(empty.value("hub_invalid").toList().isEmpty());
}

// The page is a function so that its text is built inside the test body, after SetUp, and not
// while the cases are being registered.
struct PageCase {
    const char *name;
    std::function<std::string()> page;
    QStringList expected;
};

std::string block(const std::vector<std::string> &hosts) { return fake::encryptHostList(kTestStorageKey, hosts); }
std::string open() { return app::hostBlockOpening().toStdString(); }
std::string close() { return app::hostBlockClosing().toStdString(); }

class PageTextTest : public HostsTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageTextTest, ReadsTheHostsOfEveryBlock)
{
    EXPECT_EQ(app::hostsFromPageText(qs(GetParam().page())), GetParam().expected);
}

// The order of the expected hosts is the order on the page. A block counts only between both
// markers, so bare encrypted text and a block that is never closed yield nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageTextTest,
    ::testing::Values(
        PageCase{"plain", [] { return fake::hostListPage(open(), close(), {block({"https://a", "tcp://b:637"})}); },
                 {"https://a", "tcp://b:637"}},
        PageCase{"escapedAndBrokenByMarkup",
                 [] { return fake::hostListPage(open(), close(), {block({"https://a", "https://c"})}, true); },
                 {"https://a", "https://c"}},
        PageCase{"twoBlocksWithoutDuplicates",
                 [] {
                     return fake::hostListPage(open(), close(), {block({"https://a", "https://b"}), block({"https://b", "https://c"})});
                 },
                 {"https://a", "https://b", "https://c"}},
        PageCase{"emptyEntriesDropped", [] { return fake::hostListPage(open(), close(), {block({"https://a", "", "https://b"})}); },
                 {"https://a", "https://b"}},
        PageCase{"noMarkers", [] { return std::string("<html><body>") + block({"https://a"}) + "</body></html>"; }, {}},
        PageCase{"blockUnderAnotherKey",
                 [] {
                     // A block that cannot be read with the expected key is skipped without ending
                     // the search, so the host of the block after it is still found.
                     const std::string other = fake::encryptHostList("SuIrigVr4QprYKL9I+qC4KyTYHlOD/m87jU9p3SPQNQ=", {"https://x"});
                     return fake::hostListPage(open(), close(), {other, block({"https://a"})});
                 },
                 {"https://a"}},
        PageCase{"openedButNeverClosed", [] { return "<p>" + open() + block({"https://a"}) + "</p>"; }, {}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(HtmlText, DropsTagsAndResolvesReferences)
{
    // Decimal 65 is A and hexadecimal 42 is B. The comment disappears like a tag, the space after
    // it stays, and the decoded "<" remains as plain text.
    EXPECT_EQ(app::htmlFragmentText("<b>a&amp;b</b><!-- c --> &#65;&#x42;&lt;"), "a&b AB<");
    EXPECT_EQ(app::htmlFragmentText("x &unknown; y"), "x &unknown; y");
}

TEST_F(RegistryTest, HostSourcesComeFromTheDeploymentSettings)
{
    // SetUp wrote an empty settings file, so these counts describe the defaults that apply when no
    // setting overrides them.
    EXPECT_EQ(app::builtInHosts().size(), 10);
    EXPECT_EQ(app::builtInPages().size(), 5);
    EXPECT_EQ(app::channelHosts("seo").size(), 3);
    EXPECT_TRUE(app::channelHosts("store").isEmpty());
    EXPECT_EQ(app::hostBlockOpening().size(), 12);
    EXPECT_EQ(app::hostBlockClosing().size(), 14);
    const QStringList builtIn = app::builtInHosts();
    EXPECT_TRUE(builtIn.last().startsWith("tcp://") && builtIn.last().endsWith(":637"));
    EXPECT_EQ(builtIn.filter(":8443").size(), 3);

    // A setting replaces its default list instead of adding to it: ten built-in hosts become the
    // two given here, split at the "|". The channel "store", empty before, now has one host.
    writeSettings({{"hosts/built_in", "http://127.0.0.1:1|http://127.0.0.1:2"}, {"hosts/channel_store", "http://127.0.0.1:3"}});
    EXPECT_EQ(app::builtInHosts(), (QStringList{"http://127.0.0.1:1", "http://127.0.0.1:2"}));
    EXPECT_EQ(app::channelHosts("store"), QStringList{"http://127.0.0.1:3"});
}

}  // namespace
}  // namespace mirrow::test
