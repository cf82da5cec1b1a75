/*
 * Checks how a status reply from the service becomes a user record, and how that record is written
 * to JSON and read back. Replies are built either by wrapping an account object or by parsing
 * literal text, given to userFromStatusReply, and compared field by field. The stored form goes
 * through userToFields, userToJson and userFromJson, so a field lost on the way shows up here.
 * Conversions with many edge cases take their rows from tables, where an undefined JSON value
 * stands for a key left out of the reply. No test changes state that another one reads.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "api/session/user.h"

namespace mirrow::test {
namespace {

// Members of extra are inserted last, so one with the same key, such as "status", replaces the
// default instead of standing beside it.
QJsonObject replyWithUser(const QJsonObject &account, const QJsonObject &extra = {})
{
    QJsonObject data{{"status", "ok"}, {"user", account}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

// gtest builds the test's name from this, so the row names must be unique within a suite and hold
// only letters, digits and underscores.
template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row> &info)
{
    return info.param.name;
}

// Text that does not parse, or whose top level is not an object, gives an empty object and no
// error. A typo in a literal therefore shows only in the expectations that follow.
QJsonObject parse(const char *json) { return QJsonDocument::fromJson(json).object(); }

struct PointCase {
    const char *name;
    // Undefined means the reply has no such key at all, which is a different case from a null
    // value.
    QJsonValue score;
    qint64 points;
};

class PointsFromScore : public ::testing::TestWithParam<PointCase> {};

// A score of 125 makes 12.5 and counts as 12. A score of -15 makes -1.5 and counts as -1, where
// rounding down would give -2.
TEST_P(PointsFromScore, AreATenthTruncatedTowardZero)
{
    const PointCase &row = GetParam();
    QJsonObject account{{"uid", "1"}};
    if (!row.score.isUndefined())
        account.insert("score", row.score);
    EXPECT_EQ(app::userFromStatusReply(replyWithUser(account)).point, row.points);
}

// Text that reads as a number counts like the number, so "125" also gives 12. "inf" has its own
// row beside "lots" because Qt can read it as a double, and an infinite value has no integer to
// become; zero is expected for both.
INSTANTIATE_TEST_SUITE_P(Scores, PointsFromScore,
                         ::testing::Values(PointCase{"hundredTwentyFive", 125, 12}, PointCase{"nine", 9, 0},
                                           PointCase{"minusFifteen", -15, -1}, PointCase{"text", "125", 12},
                                           PointCase{"notANumber", "lots", 0}, PointCase{"infinite", "inf", 0},
                                           PointCase{"absent", QJsonValue(QJsonValue::Undefined), 0}),
                         rowName<PointCase>);

struct FlowCase {
    const char *name;
    QJsonValue flowInfinite;
    QJsonValue allFlow;
    // None is unlimited traffic. It must stay apart from 0.0, which is what a missing or
    // unreadable amount gives.
    std::optional<double> flow;
};

class TrafficFromReply : public ::testing::TestWithParam<FlowCase> {};

// A JSON true counts like the text "true", but "True" and 1 do not. When the flag holds, the
// amount is ignored: 500 beside "true" still gives none.
TEST_P(TrafficFromReply, IsUnlimitedOnlyForTheExactWordTrue)
{
    const FlowCase &row = GetParam();
    QJsonObject account{{"uid", "1"}};
    if (!row.flowInfinite.isUndefined())
        account.insert("flow_infinite", row.flowInfinite);
    if (!row.allFlow.isUndefined())
        account.insert("allflow", row.allFlow);
    EXPECT_EQ(app::userFromStatusReply(replyWithUser(account)).flow, row.flow);
}

// Names the missing key for the rows below; the test body checks for it and leaves the key out.
const QJsonValue kAbsent(QJsonValue::Undefined);

INSTANTIATE_TEST_SUITE_P(
    Flags, TrafficFromReply,
    ::testing::Values(FlowCase{"trueText", "true", 500, std::nullopt}, FlowCase{"trueFlag", true, 500, std::nullopt},
                      FlowCase{"capitalised", "True", 500, 500.0}, FlowCase{"one", 1, 500, 500.0},
                      FlowCase{"falseText", "false", "2.5", 2.5}, FlowCase{"noAllFlow", kAbsent, kAbsent, 0.0},
                      FlowCase{"unreadable", kAbsent, "plenty", 0.0}),
    rowName<FlowCase>);

TEST(StatusReply, ReadsIdentityTokenAndDevices)
{
    const QJsonObject data = parse(R"({"status":"ok","token":{"id":17,"token":"tok-9"},
        "user":{"app":"mirrow","uid":1001,"oid":"o-5","name":"ann","phone":"+15550100",
                "access":{"type":"vip"},"roles":" Admin, tester ,",
                "endtime":"2030-01-02 03:04:05","initime":"bad date"},
        "tokens":[{"id":17},{"id":18},"not a map"]})");
    const app::User user = app::userFromStatusReply(data);
    // The reply is kept whole, including the text entry in "tokens" that the parsed list drops.
    EXPECT_EQ(user.data, data);
    EXPECT_EQ(user.token, "tok-9");
    EXPECT_EQ(user.app, "mirrow");
    EXPECT_EQ(user.uid, "1001") << "a numeric uid is read as its text";
    EXPECT_EQ(user.oid, "o-5");
    EXPECT_EQ(user.name, "ann");
    EXPECT_EQ(user.email, std::nullopt) << "an absent e-mail stays none, like any absent member";
    EXPECT_EQ(user.phone, "+15550100");
    EXPECT_EQ(user.type, "vip");
    // The text has three parts between its commas. Trimmed and in lower case they are "admin",
    // "tester" and an empty one, which is not a role.
    EXPECT_EQ(user.roles, (QSet<QString>{"admin", "tester"}));
    ASSERT_TRUE(user.endTime);
    // A time without a zone is taken as UTC and then held as local time. QDateTime compares
    // instants whatever their time spec, so the spec needs the check of its own that follows.
    EXPECT_EQ(user.endTime->toUTC(), QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(user.endTime->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(user.init, std::nullopt);
    // Three entries came in, but "not a map" is dropped, and the device count follows the two that
    // are left.
    EXPECT_EQ(user.tokens.size(), 2);
    EXPECT_EQ(user.deviceCount, 2);
}

// The service sends the roles as a list; a comma-separated text (the guest token's form) is read as well.
TEST(StatusReply, ReadsRolesFromAListOrAText)
{
    // A map is neither of the two forms, so its keys are not taken for roles, even when one of
    // them is "admin".
    const struct {
        const char *roles;
        QSet<QString> expected;
    } kCases[] = {
        {R"(["admin"])", {"admin"}},
        {R"([" Admin", "tester", ""])", {"admin", "tester"}},
        {R"("admin, tester")", {"admin", "tester"}},
        {R"([])", {}},
        {R"({"admin": true})", {}},
    };
    for (const auto &row : kCases) {
        // The row is raw JSON put into the text, which lets it hold a list, a text or a map in the
        // same place. The two braces at the end close the user and the reply.
        const QByteArray reply = QByteArray(R"({"status":"ok","user":{"roles":)") + row.roles + "}}";
        const app::User user = app::userFromStatusReply(parse(reply.constData()));
        EXPECT_EQ(user.roles, row.expected) << row.roles;
    }
}

TEST(StatusReply, WithoutMembersKeepsTheDefaults)
{
    const app::User user = app::userFromStatusReply(parse(R"({"status":"fail","tokens":[],"token":"flat"})"));
    // A token sent as bare text is not taken: it has to sit inside a map.
    EXPECT_EQ(user.token, "");
    EXPECT_EQ(user.uid, std::nullopt);
    EXPECT_EQ(user.type, "free");
    EXPECT_TRUE(user.roles.isEmpty());
    EXPECT_EQ(user.deviceCount, std::nullopt) << "an empty device list leaves the count unknown";
    EXPECT_EQ(user.flow, 0.0);
}

// The keys are compared as a list, so one that moves fails like one that is lost or added. Only
// uid is set, which also shows that an unset field keeps its key.
TEST(StoredRecord, HasItsEighteenKeysInOrder)
{
    app::User user;
    user.uid = "7";
    const QStringList expected{"data", "token", "tokens", "app", "uid", "oid", "name", "email", "phone",
                               "type", "roles", "point", "endTime", "flow", "init", "deviceCount",
                               "checkedInCount", "checkInLimit"};
    QStringList keys;
    for (const auto &entry : app::userToFields(user))
        keys.append(entry.first);
    EXPECT_EQ(keys, expected);
}

TEST(StoredRecord, RoundTripsEveryStoredField)
{
    app::User user = app::userFromStatusReply(parse(R"({"status":"fail","reason":"not flow",
        "token":{"id":3,"token":"tok-3"},"user":{"uid":"3","name":"bo","email":"bo@example.com",
        "access":{"type":"svip"},"roles":"tester","score":2500,"allflow":1.5,
        "endtime":"2031-05-06T07:08:09Z","initime":"2024-01-01 00:00:00"},"tokens":[{"id":3}]})"));
    // These get real values so that finding them empty after the round trip proves they were
    // dropped. The two counters have keys among the stored fields and still come back as none.
    user.checkedInCount = 2;
    user.checkInLimit = 5;
    user.currentAccess = app::Access{"o-1", "p-1", "enable", {}};

    const app::User back = app::userFromJson(app::userToJson(user));
    EXPECT_EQ(back.data, user.data);
    EXPECT_EQ(back.token, "tok-3");
    EXPECT_EQ(back.tokens, user.tokens);
    EXPECT_EQ(back.uid, "3");
    EXPECT_EQ(back.name, "bo");
    EXPECT_EQ(back.email, "bo@example.com");
    EXPECT_EQ(back.phone, std::nullopt);
    EXPECT_EQ(back.type, "svip");
    EXPECT_EQ(back.roles, QSet<QString>{"tester"});
    // The score of 2500 is divided once, when the reply is read. Dividing again on the way back
    // would give 25.
    EXPECT_EQ(back.point, 250);
    EXPECT_EQ(back.endTime, user.endTime);
    EXPECT_EQ(back.endTime->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(back.init, user.init);
    EXPECT_EQ(back.flow, 1.5);
    EXPECT_EQ(back.deviceCount, 1);
    EXPECT_EQ(back.checkedInCount, std::nullopt) << "check-in counters come again from their own refresh";
    EXPECT_EQ(back.checkInLimit, std::nullopt);
    EXPECT_FALSE(back.currentAccess) << "the access is looked up again, never stored";

    user.flow = std::nullopt;
    EXPECT_EQ(app::userFromJson(app::userToJson(user)).flow, std::nullopt) << "unlimited traffic survives";
}

TEST(StoredRecord, ReadsOlderAndDamagedForms)
{
    const app::User older = app::userFromJson(parse(R"({"data":{"status":"ok"},"uid":12,"roles":"admin, Tester",
        "point":"x","endTime":"yesterday","flow":"lots","deviceCount":"two","type":null})"));
    EXPECT_EQ(older.roles, (QSet<QString>{"admin", "tester"}));
    EXPECT_EQ(older.uid, "12");
    EXPECT_EQ(older.point, 0);
    EXPECT_EQ(older.endTime, std::nullopt);
    // The two readers differ here: text that is not a number gives none from a stored record, but
    // 0.0 from a status reply.
    EXPECT_EQ(older.flow, std::nullopt);
    EXPECT_EQ(older.deviceCount, std::nullopt);
    EXPECT_EQ(older.type, "free");

    const app::User empty = app::userFromJson(QJsonObject());
    EXPECT_TRUE(empty.data.isEmpty()) << "no stored data is an empty map, not the refused default";
    EXPECT_EQ(empty.token, "");
}

TEST(UserText, NeverShowsTheToken)
{
    app::User user = app::userFromStatusReply(parse(R"({"status":"ok","token":{"token":"secret-tok"},"user":{"uid":"1"}})"));
    const QString text = app::userText(user);
    EXPECT_TRUE(text.startsWith("User { data: "));
    // The kept reply holds the token as well, so leaving out the token field alone would not be
    // enough: the printed data must not show it either.
    EXPECT_FALSE(text.contains("secret-tok"));
}

}  // namespace
}  // namespace mirrow::test
