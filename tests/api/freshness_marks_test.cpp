// When cached sections are fetched again.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "api/api_client.h"
#include "api/freshness_marks.h"
#include "api/hosts/host_registry.h"
#include "support/fake_platform.h"

using namespace mirrow::app;
using namespace std::chrono_literals;

namespace {

// Runs the marks on a time that a test moves by hand, so ages of hours or a year are reached at
// once.
class FreshnessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is shared by the whole process. It is reset before and after each test so
        // that no confirmed host carries over.
        HostRegistry::instance().reset();
        // Without a confirmed host markFetched() records nothing, and the tests of fetched
        // sections would find them all stale.
        HostRegistry::instance().setHostConfirmed(true);
        // The lambda reads `now` at every call, so advance() takes effect without setting the
        // clock again.
        marks.setClock([this] { return now; });
    }
    void TearDown() override { HostRegistry::instance().reset(); }

    void advance(std::chrono::milliseconds by) { now = now.addMSecs(by.count()); }

    mirrow::test::FakePlatform platform;
    // A fixed starting point, so that results do not depend on the machine's clock.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    FreshnessMarks marks;
};

// A section under way is not asked for twice. Ending the flight does not count as a fetch: without
// markFetched() the section is due again.
TEST_F(FreshnessTest, NeverFetchedOrInFlight)
{
    EXPECT_TRUE(marks.needsRefresh("faq"));
    marks.setInFlight("faq", true);
    EXPECT_FALSE(marks.needsRefresh("faq"));
    marks.setInFlight("faq", false);
    EXPECT_TRUE(marks.needsRefresh("faq"));
}

TEST_F(FreshnessTest, WithTheDefaultsAFetchedSectionStaysFreshUntilTheServiceAnnouncesANewerMark)
{
    marks.markFetched("faq");
    advance(24h * 365);
    EXPECT_FALSE(marks.needsRefresh("faq"));

    // The mark lies 1000 ms ahead. A fetch at the present time is still older than it, while the
    // one made after advancing 2 s is newer and settles the section.
    marks.applyLastModified(QJsonObject{{"faq", now.toMSecsSinceEpoch() + 1000}});
    EXPECT_TRUE(marks.needsRefresh("faq"));
    marks.markFetched("faq");
    EXPECT_TRUE(marks.needsRefresh("faq"));  // fetched before the mark
    advance(2s);
    marks.markFetched("faq");
    EXPECT_FALSE(marks.needsRefresh("faq"));
}

TEST_F(FreshnessTest, MaximumAgeAppliesWithoutAMark)
{
    marks.markFetched("ads");
    NeedsRefreshOptions options;
    options.maxAge = 6h;
    // Turns off the default by which a fetched section without a mark stays fresh, so the age
    // decides.
    options.freshWithoutMark = false;
    EXPECT_FALSE(marks.needsRefresh("ads", options));
    advance(6h + 1ms);
    EXPECT_TRUE(marks.needsRefresh("ads", options));

    NeedsRefreshOptions noMarkNoAge;
    noMarkNoAge.useServerMark = false;
    // With neither the mark nor an age to go by, even a section that was just fetched is due.
    EXPECT_TRUE(marks.needsRefresh("ads", noMarkNoAge));
}

TEST_F(FreshnessTest, SectionsArePerLanguageAndSuffix)
{
    MarkFetchedOptions zh;
    zh.language = QStringLiteral("zh_hans");
    marks.markFetched("plans", zh);
    NeedsRefreshOptions askZh;
    askZh.language = QStringLiteral("zh_hans");
    EXPECT_FALSE(marks.needsRefresh("plans", askZh));
    // No language given means "en", and the fetch recorded for zh_hans does not count for it.
    EXPECT_TRUE(marks.needsRefresh("plans"));  // "en"

    MarkFetchedOptions buy;
    buy.suffix = QStringLiteral("buy");
    marks.markFetched("plans", buy);
    NeedsRefreshOptions askBuy;
    askBuy.suffix = QStringLiteral("buy");
    EXPECT_FALSE(marks.needsRefresh("plans", askBuy));

    MarkFetchedOptions everywhere;
    everywhere.forgetEverywhere = true;
    marks.markFetched("plans", everywhere);
    // forgetEverywhere has dropped the fetch time recorded for zh_hans above, although this call
    // named no language.
    EXPECT_TRUE(marks.needsRefresh("plans", askZh));
}

TEST_F(FreshnessTest, NothingIsRecordedBeforeAHostIsConfirmed)
{
    HostRegistry::instance().setHostConfirmed(false);
    marks.markFetched("faq");
    EXPECT_TRUE(marks.needsRefresh("faq"));
}

// Accepts milliseconds as a number or as text, and ISO times; one without a zone is read as UTC.
// An unreadable value for a section without a mark, as with "e", adds none.
TEST_F(FreshnessTest, LastModifiedValues)
{
    const qint64 ms = 1'700'000'500'000;
    marks.applyLastModified(QJsonObject{{"a", ms},
                                        {"b", QString::number(ms)},
                                        {"c", "2024-01-02T03:04:05Z"},
                                        {"d", "2024-01-02T03:04:05"},
                                        {"e", "not a time"}});
    EXPECT_EQ(marks.serverMark("a")->toMSecsSinceEpoch(), ms);
    EXPECT_EQ(marks.serverMark("b")->toMSecsSinceEpoch(), ms);
    EXPECT_EQ(marks.serverMark("c")->toUTC(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(marks.serverMark("d")->toUTC(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_FALSE(marks.hasServerMark("e"));

    marks.applyLastModified(QJsonObject{{"a", ms - 1}});
    EXPECT_EQ(marks.serverMark("a")->toMSecsSinceEpoch(), ms);  // an earlier time is ignored
    marks.applyLastModified(QJsonObject{{"a", ms + 1}});
    EXPECT_EQ(marks.serverMark("a")->toMSecsSinceEpoch(), ms + 1);

    // A value that is no time empties the mark, and an empty mark stays empty until the table is reset.
    marks.applyLastModified(QJsonObject{{"a", "garbage"}});
    EXPECT_TRUE(marks.hasServerMark("a"));
    EXPECT_FALSE(marks.serverMark("a"));
    marks.applyLastModified(QJsonObject{{"a", ms + 5}});
    EXPECT_FALSE(marks.serverMark("a"));
    // The second argument resets the table before the values are applied. That frees the emptied
    // mark of "a" and also removes "b", which this reply does not name.
    marks.applyLastModified(QJsonObject{{"a", ms + 5}}, true);
    EXPECT_EQ(marks.serverMark("a")->toMSecsSinceEpoch(), ms + 5);
    EXPECT_FALSE(marks.hasServerMark("b"));

    // Anything but an object is ignored and leaves the existing marks in place.
    marks.applyLastModified(QJsonValue("not a map"));
    EXPECT_TRUE(marks.hasServerMark("a"));
}

TEST_F(FreshnessTest, ClearEmptiesEveryTable)
{
    marks.markFetched("faq");
    marks.setInFlight("tour", true);
    // The value is of no importance; it only has to leave a mark for clear() to remove.
    marks.applyLastModified(QJsonObject{{"faq", 1}});
    marks.clear();
    EXPECT_FALSE(marks.hasFetchTime("en", "faq"));
    EXPECT_FALSE(marks.isInFlight("tour"));
    EXPECT_FALSE(marks.hasServerMark("faq"));
}

TEST_F(FreshnessTest, AReplyAnnouncingANewerConfigurationStartsItsRefresh)
{
    ApiClient client;
    // The client has marks of its own, apart from the fixture's, so they need the test's clock
    // too.
    client.marks().setClock([this] { return now; });
    int refreshes = 0;
    client.setConfigRefresher([&] { ++refreshes; });
    client.markFetched("config");

    HttpReplyInfo ok;
    ok.status = 200;
    const QJsonObject older{{"data", 1}, {"last_modified", QJsonObject{{"config", now.toMSecsSinceEpoch() - 5000}}}};
    client.finishReply(older, ok);
    // This mark is 5000 ms older than the recorded fetch, so the configuration counts as up to
    // date.
    EXPECT_EQ(refreshes, 0);

    const QJsonObject newer{{"data", 1}, {"last_modified", QJsonObject{{"config", now.toMSecsSinceEpoch() + 5000}}}};
    const ReplyEnvelope envelope = client.finishReply(newer, ok);
    // The refresher has run by the time finishReply() returns, once for this reply, and the reply
    // itself is still handed on whole.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(envelope.map(), newer);
}

}  // namespace
