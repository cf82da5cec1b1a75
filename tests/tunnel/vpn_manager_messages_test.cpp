// The settings pushed while the tunnel runs, and the STUN request, against the fake extension.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>

#include "tunnel_fixture.h"

namespace mirrow::test {
namespace {

using host::TunnelError;

// Pushes settings and STUN requests through the manager and compares them with the messages the
// fake extension recorded. connectTunnel() sets its values before the tunnel is up, so they travel
// as start options and the message list is still empty when a test begins its own calls. Tests
// that expect no message let the event loop run for a while before they count.
class VpnMessagesTest : public TunnelFixture {
protected:
    QJsonArray messages() { return fake.records("message"); }

    // Sends one request with a fixed server and port and waits for both halves of the answer. If
    // none comes, both halves are empty, so a test fails on its own check and does not read a
    // value that was never set.
    std::tuple<std::optional<QVariantMap>, std::optional<TunnelError>> stun(bool preferIPv6 = false) {
        Answer<std::optional<QVariantMap>, std::optional<TunnelError>> answer;
        manager->sendStunRequest("stun.example.net", "3478", preferIPv6, answer.callback());
        EXPECT_TRUE(answer.wait());
        return answer.calls() ? answer.value()
                              : std::tuple<std::optional<QVariantMap>, std::optional<TunnelError>>{};
    }
};

TEST_F(VpnMessagesTest, SettersWhileConnectedSendTheirMessagesWithTheMembersInOrder) {
    connectTunnel();
    // Holds what JSON must escape (quote, backslash, newline, tab, a control character) along with
    // a multi-byte character and some separators. The space after \x01 also ends the hex escape,
    // which would otherwise swallow any hex digits that followed.
    const QString awkward = QString::fromUtf8("a\"b\\c\nd\te\x01 \xE2\x9C\x93 ;,{}");
    ASSERT_EQ(complete([&](auto done) {
                  manager->setHive("198.51.100.4", "8443", "h\"1", "doh", "100", "200", "on", done);
              }),
              std::nullopt);
    ASSERT_EQ(complete([&](auto done) { manager->setToken("vesk", "42", awkward, "dev", "3.2.0", done); }),
              std::nullopt);
    ASSERT_EQ(complete([&](auto done) { manager->setForce("split", done); }), std::nullopt);
    ASSERT_EQ(complete([&](auto done) { manager->setRule(awkward, done); }), std::nullopt);

    const QJsonArray sent = messages();
    // complete() waits for each setter before the next one is called, so the records are in the
    // order of the calls.
    ASSERT_EQ(sent.size(), 4);
    // The raw text is compared because a QJsonObject sorts its members by key and would hide the
    // order in which they were sent.
    EXPECT_EQ(object(sent, 0)["raw"].toString(),
              R"({"cmd":"sethive","ip":"198.51.100.4","port":"8443","hive":"h\"1","dnsProtocol":"doh",)"
              R"("uploadSpeedLimit":"100","downloadSpeedLimit":"200","ipv6Enable":"on"})");
    // JSON allows several spellings for an escaped character, so just the text around the token is
    // compared literally. The token itself is checked after decoding.
    EXPECT_TRUE(object(sent, 1)["raw"].toString().startsWith(
        R"({"cmd":"settoken","app":"vesk","uid":"42","token":")"));
    EXPECT_TRUE(object(sent, 1)["raw"].toString().endsWith(R"(","device":"dev","version":"3.2.0"})"));
    EXPECT_EQ(object(sent, 1)["message"].toObject()["token"].toString(), awkward)
        << "the text arrives unchanged after decoding";
    EXPECT_EQ(object(sent, 2)["raw"].toString(), R"({"cmd":"setforce","state":"split"})");
    EXPECT_EQ(object(sent, 3)["message"].toObject()["cmd"], "setrule");
    EXPECT_EQ(object(sent, 3)["message"].toObject()["rules"].toString(), awkward);
    EXPECT_EQ(manager->rules(), awkward);
}

TEST_F(VpnMessagesTest, SettersWhileDisconnectedSendNothingAndTheNextStartCarriesTheValues) {
    // Creates the configuration first, so that setRule() below succeeds and does not answer "not
    // found".
    ASSERT_EQ(access(), std::nullopt);
    pushStartSettings();
    ASSERT_EQ(complete([&](auto done) { manager->setRule("only\"this", done); }), std::nullopt);
    // The condition never holds, so this simply runs the event loop for 200 ms and gives a message
    // sent by mistake the time to arrive.
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(messages().size(), 0);

    ASSERT_EQ(start(), std::nullopt);
    EXPECT_EQ(object(fake.records("start"), 0)["options"].toObject()["rules"], "only\"this");
    EXPECT_EQ(object(fake.records("start"), 0)["options"].toObject()["token"], "tok-abc");
}

TEST_F(VpnMessagesTest, AddressRangesAreKeptForTheNextStartOnly) {
    connectTunnel();
    ErrorAnswer answer;
    // Called without complete(), which would spin the event loop. The count is checked right after
    // the call returns, so the completion must have run inside it.
    manager->setCidrRule("10.0.0.0/8,192.168.0.0/16", answer.callback());
    ASSERT_EQ(answer.calls(), 1) << "completes at once";
    EXPECT_EQ(std::get<0>(answer.value()), std::nullopt);
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(messages().size(), 0);

    ASSERT_EQ(stop(), std::nullopt);
    ASSERT_TRUE(waitConnected(false));
    ASSERT_EQ(start(), std::nullopt);
    // Record 0 is the start made by connectTunnel(), before the ranges were set; the last one is
    // the start that has to carry them.
    EXPECT_EQ(object(fake.records("start"), -1)["options"].toObject()["cidrRules"],
              "10.0.0.0/8,192.168.0.0/16");
}

TEST_F(VpnMessagesTest, ASetterCompletesWhenTheExtensionAnswers) {
    connectTunnel();
    // The extension takes the message but holds back its reply, so the setter stays open until the
    // connection goes.
    fake.script({{"stallMessages", true}});
    ErrorAnswer answer;
    manager->setForce("split", answer.callback());
    EXPECT_FALSE(answer.wait(std::chrono::milliseconds(400))) << "no answer yet, no completion";
    fake.drop();
    ASSERT_TRUE(answer.wait());
    // A lost reply is not an error for a setter: the value is kept in the manager, and the
    // completion runs once without an error.
    EXPECT_EQ(std::get<0>(answer.value()), std::nullopt);
    EXPECT_EQ(answer.calls(), 1);
}

TEST_F(VpnMessagesTest, TheStunRequestCarriesAFreshIdAndItsReplyComesBackWhole) {
    connectTunnel();
    const auto [reply, error] = stun(true);
    ASSERT_EQ(error, std::nullopt) << describe(error);
    ASSERT_TRUE(reply);
    const QJsonObject request = object(messages(), -1)["message"].toObject();
    EXPECT_EQ(request["cmd"], "stun");
    EXPECT_EQ(request["server"], "stun.example.net");
    EXPECT_EQ(request["port"], "3478");
    EXPECT_EQ(request["prefer_ipv6"], true);
    const QString id = request["id"].toString();
    // The id has the usual UUID form in capitals, without braces: groups of 8, 4, 4, 4 and 12 hex
    // digits.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    EXPECT_EQ(reply->value("id").toString(), id);
    EXPECT_EQ(reply->value("ip").toString(), "2001:db8::23");

    // The second request shows that the flag follows the argument and that the id is made anew for
    // each request, so a late reply cannot pass for the answer to another one.
    stun(false);
    EXPECT_EQ(object(messages(), -1)["message"].toObject()["prefer_ipv6"], false);
    EXPECT_NE(object(messages(), -1)["message"].toObject()["id"].toString(), id);
}

// One way for a STUN request to fail: the script fields that make the fake extension behave that
// way, and the error the manager has to give for it.
struct StunFailure {
    const char *name;
    QJsonObject script;
    QString domain;
    qint64 code;  // ignored for the JSON reader's errors
    QString description;
    bool descriptionIsSuffix = false;
};

class StunFailureTest : public VpnMessagesTest, public ::testing::WithParamInterface<StunFailure> {};

TEST_P(StunFailureTest, GivesItsError) {
    const StunFailure &expected = GetParam();
    connectTunnel();
    // Scripted after the tunnel is up, so the STUN request is the message that meets the failure.
    fake.script(expected.script);
    const auto [reply, error] = stun();
    EXPECT_EQ(reply, std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, expected.domain);
    // For errors of the JSON reader the code depends on how the parser failed, so the table's 0 is
    // a filler and is not compared.
    if (expected.domain == "StunRequest") {
        EXPECT_EQ(error->code, expected.code);
    }
    // The parser's own text comes first in these descriptions, so only the part the manager
    // appends is compared.
    if (expected.descriptionIsSuffix)
        EXPECT_TRUE(error->description.endsWith(expected.description)) << describe(error);
    else
        EXPECT_EQ(error->description, expected.description);
}

// A reply that is not an object has no id and therefore counts as mismatched. No reply and an
// empty reply differ: the first gives -3, while zero bytes go to the parser and fail there. Bytes
// that are not UTF-8 are replaced by a fixed text in the description. The names become part of the
// test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    EveryWayToFail, StunFailureTest,
    ::testing::Values(
        StunFailure{"mismatchedId", {{"stunReply", "mismatch"}}, "StunRequest", -4, "Mismatched response id"},
        StunFailure{"notAnObject", {{"stunReply", "array"}}, "StunRequest", -4, "Mismatched response id"},
        StunFailure{"replyError",
                    {{"stunReply", "error"}, {"stunError", "no binding"}},
                    "StunRequest",
                    -5,
                    "no binding"},
        StunFailure{"noData", {{"stunReply", "none"}}, "StunRequest", -3, "No response data"},
        StunFailure{"extensionGone", {{"dropOnMessage", true}}, "StunRequest", -3, "No response data"},
        StunFailure{
            "zeroBytes", {{"stunReply", "empty"}}, "QJsonParseError", 0, ", raw response received: ", true},
        StunFailure{"notJson",
                    {{"stunReply", "garbage"}},
                    "QJsonParseError",
                    0,
                    ", raw response received: <html>busy</html>",
                    true},
        StunFailure{"notUtf8",
                    {{"stunReply", "unreadable"}},
                    "QJsonParseError",
                    0,
                    ", raw response received: (unreadable response)",
                    true}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(VpnMessagesTest, AStunRequestWhileTheTunnelIsDownIsRefusedAtOnce) {
    // With an enabled configuration in place the manager finds it and gets as far as the session,
    // so the error is the platform's refusal and not the manager's own "not found".
    ASSERT_EQ(access(), std::nullopt);
    const auto [reply, error] = stun();
    EXPECT_EQ(reply, std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, host::kVpnErrorDomain);
    EXPECT_EQ(messages().size(), 0);
}

}  // namespace
}  // namespace mirrow::test
