/*
 * Pins down the contract of the VPN channel: how arguments are read, which methods, keys and codes
 * exist, what form replies take and how long each call may last. Nothing is sent here; the tests
 * call the contract's lookup functions and readers directly and compare the results with literal
 * values. Rules with many cases are tables that run as one test per row. The lists of names and
 * codes are compared with their order, so adding, removing or moving an entry in the contract
 * fails a test until the list here agrees.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "channels/channel_arguments.h"
#include "channels/vpn_channel_contract.h"
#include "channels/vpn_codes.h"
#include "channels/vpn_replies.h"
#include "support/case_names.h"

using namespace mirrow;
using namespace mirrow::channels;
using namespace std::chrono_literals;

namespace {

// --- Reading the arguments ---

struct ArgumentCase {
    // Becomes the name of the generated test as it stands, so it may hold only letters, digits and
    // underscores and has to be unique in the table.
    const char *name;
    QVariant arguments;
    bool readable;
    // key -> expected value (none: absent)
    std::vector<std::pair<QString, std::optional<QString>>> expected;
};

// Values are variants so that a row can mix text with numbers, flags or lists. A key given twice
// keeps its last value.
QVariantMap mapOf(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map;
    for (const auto &[key, value] : entries)
        map.insert(key, value);
    return map;
}

class ArgumentReading : public ::testing::TestWithParam<ArgumentCase> {};

// value() and has() have to agree for each key: an empty text is present, and only a missing
// result counts as absent.
TEST_P(ArgumentReading, FollowsTheMapOfStringsRule)
{
    const ArgumentCase &c = GetParam();
    const ChannelArguments args = ChannelArguments::read(c.arguments);
    EXPECT_EQ(args.isReadable(), c.readable);
    for (const auto &[key, value] : c.expected) {
        EXPECT_EQ(args.value(key), value) << key.toStdString();
        EXPECT_EQ(args.has(key), value.has_value()) << key.toStdString();
    }
}

// One value that is neither text nor null spoils the whole map: with tlsMode "31" and port 443,
// even tlsMode reads as absent. A null is milder, as it hides its own key and leaves the map
// readable, so port "80" beside a null ip is still found.
INSTANTIATE_TEST_SUITE_P(
    Contract, ArgumentReading,
    ::testing::Values(
        ArgumentCase{"strings", mapOf({{"ip", "1.2.3.4"}, {"port", "443"}}), true,
                     {{"ip", "1.2.3.4"}, {"port", "443"}, {"hive", std::nullopt}}},
        ArgumentCase{"empty_string_is_a_value", mapOf({{"dnsMode", ""}}), true, {{"dnsMode", ""}}},
        ArgumentCase{"a_number_makes_every_key_absent", mapOf({{"tlsMode", "31"}, {"port", 443}}), false,
                     {{"tlsMode", std::nullopt}, {"port", std::nullopt}}},
        ArgumentCase{"a_flag_makes_every_key_absent", mapOf({{"key", "k"}, {"useProxy", true}}), false,
                     {{"key", std::nullopt}, {"useProxy", std::nullopt}}},
        ArgumentCase{"a_list_value_makes_every_key_absent",
                     mapOf({{"rules", "r"}, {"cidrRules", QVariantList{"10.0.0.0/8"}}}), false,
                     {{"rules", std::nullopt}}},
        ArgumentCase{"a_list_instead_of_a_map", QVariant(QVariantList{"a", "b"}), false, {{"a", std::nullopt}}},
        ArgumentCase{"a_text_instead_of_a_map", QVariant(QStringLiteral("tlsMode")), false,
                     {{"tlsMode", std::nullopt}}},
        ArgumentCase{"no_arguments", QVariant(), false, {{"message", std::nullopt}}},
        ArgumentCase{"a_null_value_is_absent_alone", mapOf({{"ip", QVariant()}, {"port", "80"}}), true,
                     {{"ip", std::nullopt}, {"port", "80"}}}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(ChannelArguments, TextFallsBackOnlyForAbsentKeys)
{
    const auto args = ChannelArguments::read(mapOf({{"tlsMode", ""}}));
    // The key is there with an empty text, so the fallback "31" is not used. Only the missing
    // dnsMode in the next check gets its fallback.
    EXPECT_EQ(args.text("tlsMode", "31"), "");
    EXPECT_EQ(args.text("dnsMode", "hide"), "hide");
    // The number under n makes the map unreadable, so the "7" is lost and the fallback is returned
    // although the key was sent.
    const auto unreadable = ChannelArguments::read(mapOf({{"tlsMode", "7"}, {"n", 1}}));
    EXPECT_EQ(unreadable.text("tlsMode", "31"), "31");
}

// hasAll() asks whether the keys are present and not whether they hold anything: three empty texts
// satisfy set_hive, while ip and port without hive do not.
TEST(ChannelArguments, RequiredKeysOfTheSetters)
{
    const VpnMethod *hive = findVpnMethod("set_hive");
    ASSERT_NE(hive, nullptr);
    EXPECT_FALSE(ChannelArguments::read(mapOf({{"ip", "1.2.3.4"}, {"port", "443"}})).hasAll(hive->required));
    EXPECT_TRUE(
        ChannelArguments::read(mapOf({{"ip", ""}, {"port", ""}, {"hive", ""}})).hasAll(hive->required));
    const VpnMethod *token = findVpnMethod("set_token");
    ASSERT_NE(token, nullptr);
    // Four keys are present, yet set_token requires at least one more.
    EXPECT_FALSE(ChannelArguments::read(mapOf({{"app", "a"}, {"uid", "u"}, {"token", "t"}, {"device", "d"}}))
                     .hasAll(token->required));
}

// A value of none leaves the key out of the map, which is a different case from an empty text.
struct FlagCase {
    const char *key;
    std::optional<QString> value;
    bool expected;
};

class FlagRules : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagRules, ReadTheTextAsTheKeyRequires)
{
    const FlagCase &c = GetParam();
    QVariantMap map;
    if (c.value)
        map.insert(c.key, *c.value);
    // The rule depends on the key, so flag() is given only the name and picks the way to read the
    // text itself.
    EXPECT_EQ(ChannelArguments::read(map).flag(c.key), c.expected)
        << c.key << "=" << (c.value ? c.value->toStdString() : "<absent>");
}

// useProxy is true for the non-empty texts, so even "0" and "false" switch it on. prefer_ipv6
// wants exactly "true": "True" and "1" both give false. A caller that sends "0" to turn a flag off
// therefore gets different results for the two keys.
INSTANTIATE_TEST_SUITE_P(Contract, FlagRules,
                         ::testing::Values(FlagCase{"useProxy", std::nullopt, false}, FlagCase{"useProxy", "", false},
                                           FlagCase{"useProxy", "1", true}, FlagCase{"useProxy", "0", true},
                                           FlagCase{"useProxy", "false", true},
                                           FlagCase{"prefer_ipv6", "true", true},
                                           FlagCase{"prefer_ipv6", "True", false},
                                           FlagCase{"prefer_ipv6", "1", false},
                                           FlagCase{"prefer_ipv6", std::nullopt, false}),
    testsupport::namedBy([](const FlagCase &c) {
        // Empty and absent are spelled out because both would otherwise give a blank ending, and
        // test names within a suite have to differ.
        return c.key + std::string(" ") + (c.value ? (c.value->isEmpty() ? "empty" : c.value->toStdString()) : "absent");
    }));

// On its own "1" would make useProxy true; the number under n makes the map unreadable, and an
// absent useProxy is false.
TEST(FlagRules, UnreadableArgumentsGiveFalse)
{
    EXPECT_FALSE(ChannelArguments::read(mapOf({{"useProxy", "1"}, {"n", 2}})).flag("useProxy"));
}

// --- Methods ---

TEST(VpnMethods, NamesInDispatchOrder)
{
    QStringList names;
    for (const VpnMethod &m : vpnMethods())
        names.append(m.name);
    // Comparing whole lists checks the order and the number of methods as well as their names.
    EXPECT_EQ(names, (QStringList{"print", "access", "init", "get_tunnel_version", "get_status", "on", "off",
                                  "tunnel_property", "set_hive", "set_token", "set_force_routing", "set_rules",
                                  "set_cidr_rules", "get_stun_ip", "repair_network"}));
    EXPECT_EQ(findVpnMethod("vpn_helper_unavailable"), nullptr) << "the app-bound call is not a host method";
    // Method names match case-sensitively, so a different spelling finds nothing and returns null.
    EXPECT_EQ(findVpnMethod("Get_Status"), nullptr);
    EXPECT_EQ(kVpnChannelName, QLatin1StringView("com.quenlark.app/vpn"));
}

TEST(VpnMethods, RememberedMethodsAndTheirKeys)
{
    QStringList remembered;
    for (const VpnMethod &m : vpnMethods()) {
        if (m.remembered)
            remembered.append(m.name);
        // Each required key has to be among the method's known keys as well; otherwise a call
        // could be refused for lacking a key that the contract does not list.
        for (QLatin1StringView key : m.required) {
            bool listed = false;
            for (QLatin1StringView known : m.keys)
                listed = listed || known == key;
            EXPECT_TRUE(listed) << QString(m.name).toStdString() << " requires an unlisted key";
        }
    }
    // on is in this list and off is not, and the calls that only ask for something, such as
    // get_status and get_stun_ip, are left out too.
    EXPECT_EQ(remembered, (QStringList{"init", "on", "tunnel_property", "set_hive", "set_token", "set_force_routing",
                                       "set_rules", "set_cidr_rules"}));
    QStringList hiveKeys;
    for (QLatin1StringView key : findVpnMethod("set_hive")->keys)
        hiveKeys.append(key);
    EXPECT_EQ(hiveKeys, (QStringList{"ip", "port", "hive", "dnsProtocol", "uploadSpeedLimit", "downloadSpeedLimit",
                                     "ipv6Enable"}));
}

// --- Codes ---

TEST(StatusCodes, TheHostNeverSendsTheAppsOwnCode)
{
    QStringList fromHost, startErrors;
    for (const StatusCode &s : statusCodes()) {
        if (s.sentByHost)
            fromHost.append(s.code);
        if (s.tunnelStartError)
            startErrors.append(s.code);
    }
    EXPECT_FALSE(fromHost.contains("2007"));
    ASSERT_NE(findStatusCode("2007"), nullptr);
    EXPECT_EQ(fromHost,
              (QStringList{"0", "1000", "2000", "3000", "2005", "2006", "2008", "2009", "2010", "2011", "2012"}));
    // Each of these also appears in the list above. 2012 is sent by the host without counting as a
    // start error, so the two flags have to be set separately.
    EXPECT_EQ(startErrors, (QStringList{"2005", "2006", "2008", "2009", "2010", "2011"}));
    // An unknown code gives null rather than a default entry, and callers have to check for it.
    EXPECT_EQ(findStatusCode("2099"), nullptr);
}

TEST(ErrorCodes, CodesAndFixedMessages)
{
    QStringList codes;
    for (const ErrorCode &e : errorCodes())
        codes.append(e.code);
    EXPECT_EQ(codes, (QStringList{"xpc_connection_error", "timeout", "STUN_ERR"}));
    // The same sentence is expected again as the answer to a timed-out init in the table at the
    // end, so a change to the wording affects both places.
    EXPECT_EQ(findErrorCode("timeout")->message, QLatin1StringView("Helper did not respond in time"));
    EXPECT_EQ(kMessageNoHelperProxy, QLatin1StringView("Failed to get XPC proxy"));
    EXPECT_EQ(findErrorCode("TIMEOUT"), nullptr) << "the update channel's codes are not this channel's";
}

// --- Replies ---

TEST(Replies, EachKindHasOneForm)
{
    EXPECT_TRUE(nullReply().isSuccess());
    EXPECT_FALSE(nullReply().value.isValid());
    EXPECT_FALSE(textReply(std::nullopt).value.isValid()) << "an absent text is answered as null";
    // The type is checked because an empty text and a missing one are different answers: the first
    // is a string variant, the second an invalid one.
    EXPECT_EQ(textReply(QString()).value.typeId(), QMetaType::QString) << "an empty text is still a text";
    // Status codes travel as text. A number 3000 would be a different reply, one that the table
    // below gives no kind.
    EXPECT_EQ(statusReply(kStatusTimeout).value, QVariant(QStringLiteral("3000")));
    const auto error = errorReply(kErrorTimeout, QString(kMessageHelperTimeout));
    EXPECT_TRUE(error.isError());
    EXPECT_EQ(error.errorCode, "timeout");
    EXPECT_FALSE(error.errorDetails.isValid());
    EXPECT_TRUE(notImplementedReply().isNotImplemented());
}

// A kind of none means that the reply does not fit what the method may answer.
struct KindCase {
    const char *method;
    engine::MethodResult reply;
    std::optional<ReplyKind> kind;
};

class ReplyKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ReplyKinds, ReadByTheMethodCalled)
{
    // The method is part of the question because replies of the same type can mean different
    // things.
    EXPECT_EQ(replyKindOf(GetParam().method, GetParam().reply), GetParam().kind);
}

// Turns a kind into part of a test name, with a word of its own for no kind so that such rows stay
// readable.
std::string kindName(std::optional<ReplyKind> kind)
{
    if (!kind)
        return "no_kind";
    switch (*kind) {
    case ReplyKind::StatusCode: return "status_code";
    case ReplyKind::Flag: return "flag";
    case ReplyKind::Text: return "text";
    case ReplyKind::Map: return "map";
    case ReplyKind::Null: return "null";
    case ReplyKind::Error: return "error";
    case ReplyKind::NotImplemented: return "not_implemented";
    }
    // Reached only by a value outside the enumerators above. With no default label, compilers can
    // warn when a new kind is not handled.
    return "unknown";
}

// The text "0" is a status code when access returns it and plain text when tunnel_property does.
// For on, the text "2099" stays text, since the status table has no such code. The last row sends
// 3000 as a number, which matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Contract, ReplyKinds,
    ::testing::Values(KindCase{"access", statusReply(kStatusSuccess), ReplyKind::StatusCode},
                      KindCase{"tunnel_property", textReply(QStringLiteral("0")), ReplyKind::Text},
                      KindCase{"on", textReply(QStringLiteral("2099")), ReplyKind::Text},
                      KindCase{"get_status", flagReply(true), ReplyKind::Flag},
                      KindCase{"get_status", nullReply(), ReplyKind::Null},
                      KindCase{"get_stun_ip", mapReply({{"ip", "1.2.3.4"}}), ReplyKind::Map},
                      KindCase{"init", errorReply(kErrorXpcConnection, "x"), ReplyKind::Error},
                      KindCase{"nope", notImplementedReply(), ReplyKind::NotImplemented},
                      KindCase{"access", engine::MethodResult::success(3000), std::nullopt}),
    testsupport::namedBy([](const KindCase &c) { return c.method + (" " + kindName(c.kind)); }));

// --- Time-outs ---

struct TimeoutCase {
    // A whenReady of none says that no rule exists for this method and back-end. The other two
    // expected fields then go unused, which is why such rows leave them as {}.
    const char *method;
    TunnelBackend backend;
    std::optional<std::chrono::milliseconds> whenReady;
    std::chrono::milliseconds whenNotReady;
    engine::MethodResult answer;
};

class Timeouts : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(Timeouts, LimitAndAnswerPerBackend)
{
    const TimeoutCase &c = GetParam();
    const auto rule = timeoutRule(c.method, c.backend);
    // Both sides have to agree on whether there is a rule at all. This stops the test on a
    // mismatch, so the values below are read only when both exist.
    ASSERT_EQ(rule.has_value(), c.whenReady.has_value());
    if (!rule)
        return;
    EXPECT_EQ(rule->whenReady, *c.whenReady);
    EXPECT_EQ(rule->whenNotReady, c.whenNotReady);
    // The answer is compared field by field, so a failure shows which part of the reply differs.
    EXPECT_EQ(rule->answer.kind, c.answer.kind);
    EXPECT_EQ(rule->answer.value, c.answer.value);
    EXPECT_EQ(rule->answer.errorCode, c.answer.errorCode);
    EXPECT_EQ(rule->answer.errorMessage, c.answer.errorMessage);
}

constexpr auto PT = TunnelBackend::PacketTunnel;
constexpr auto HE = TunnelBackend::Helper;
// The answer shared by the rows in which a time-out is reported as a status code.
const auto k3000 = statusReply(kStatusTimeout);

// The limits belong to the pair of method and back-end. With the helper, on gets 8 s when ready
// and 15 s when not, while the packet tunnel has 5 s for both. The answer can differ too: a
// timed-out get_status gives false from the packet tunnel and null from the helper. Some calls
// have a limit on one side only, such as init with the helper and get_stun_ip with the packet
// tunnel.
INSTANTIATE_TEST_SUITE_P(
    Contract, Timeouts,
    ::testing::Values(TimeoutCase{"access", PT, 5s, 5s, k3000}, TimeoutCase{"access", HE, 5s, 5s, k3000},
                      TimeoutCase{"init", PT, std::nullopt, {}, {}},
                      TimeoutCase{"init", HE, 5s, 5s, errorReply(kErrorTimeout, "Helper did not respond in time")},
                      TimeoutCase{"get_status", PT, 1s, 1s, flagReply(false)},
                      TimeoutCase{"get_status", HE, 1s, 1s, nullReply()}, TimeoutCase{"on", PT, 5s, 5s, k3000},
                      TimeoutCase{"on", HE, 8s, 15s, k3000}, TimeoutCase{"off", PT, 5s, 5s, nullReply()},
                      TimeoutCase{"off", HE, 5s, 5s, nullReply()},
                      TimeoutCase{"set_cidr_rules", PT, 5s, 5s, nullReply()},
                      TimeoutCase{"set_hive", HE, 5s, 15s, nullReply()},
                      TimeoutCase{"get_stun_ip", PT, 5s, 5s, nullReply()},
                      TimeoutCase{"get_stun_ip", HE, std::nullopt, {}, {}},
                      TimeoutCase{"repair_network", PT, std::nullopt, {}, {}},
                      TimeoutCase{"repair_network", HE, 10s, 10s, k3000},
                      TimeoutCase{"tunnel_property", HE, std::nullopt, {}, {}},
                      TimeoutCase{"print", PT, std::nullopt, {}, {}}),
    testsupport::namedBy([](const TimeoutCase &c) {
        // The back-end is part of the name because most methods appear once for each, and the
        // method alone would give the same name twice.
        return c.method + std::string(c.backend == PT ? " packet tunnel" : " helper");
    }));

}  // namespace
