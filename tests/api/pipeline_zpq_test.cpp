// The custom message transport end to end against the fake service's TCP port: the signed message, the
// transport choice, every error code and the two decoding slots.
#include "api/transport_errors.h"
#include "api/zpq/decrypt_queue.h"
#include "pipeline_fixture.h"
#include "support/case_names.h"

using namespace mirrow::app;
using namespace mirrow::test;
using namespace std::chrono_literals;
namespace fake = mirrow::fake;

namespace {

// Sends requests through the real client to the fake service's TCP port, then checks the envelope
// that comes back and the call the service recorded. The fixture sets a tcp base address, which
// puts the host registry in zpq mode, so the tests need not ask for the transport. Scenarios set
// for a path make the service stall, close early or answer badly. Large replies also need a slot
// of the DecryptQueue, which the tests share and have to give back.
class ZpqPipelineTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        useBase(qs(service.customTransportBaseUrl()));
    }
    void TearDown() override
    {
        // A test may end with slots still taken, as the 6008 test does with both. Unless they are
        // released here, a large reply in a later test of the same process would find none free.
        while (DecryptQueue::current().active() > 0)
            DecryptQueue::current().release();
        PipelineTest::TearDown();
    }
};

TEST_F(ZpqPipelineTest, ATcpHostCarriesEveryRequestAsOneSignedMessage)
{
    ASSERT_EQ(HostRegistry::instance().apiMode(), "zpq");
    RequestOptions options;
    options.params = fields({{"token", "t-1"}});
    options.mode = QStringLiteral("post");  // asks for POST, still goes over the custom transport
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"), options);

    ASSERT_FALSE(envelope.isError()) << compact(envelope.map()).constData();
    const fake::FakeCall call = lastCall();
    EXPECT_EQ(call.transport, "ZPQ");
    EXPECT_EQ(call.rejection, "");
    EXPECT_EQ(call.target, "/api/v3/echo");
    EXPECT_EQ(call.domain, "127.0.0.1");
    // The caller's field comes first, then the common ones, with timestamp and sign at the end.
    EXPECT_EQ(keysOf(call.fields), (std::vector<std::string>{"token", "app", "version", "lang", "platform", "device",
                                                             "channel", "timestamp", "sign"}));
    EXPECT_EQ(envelope.data().toObject().value("transport"), QJsonValue("ZPQ"));
    EXPECT_FALSE(envelope.rawResponse());
}

TEST_F(ZpqPipelineTest, APingOfAnHttpHostStillGoesOverHttp)
{
    // The scheme of the pinged host picks the transport, not the base address, which stays on tcp
    // for both pings.
    EXPECT_NO_THROW(runTask(client->pingHost(qs(service.baseUrl()))));
    EXPECT_EQ(lastCall().transport, "POST");
    EXPECT_NO_THROW(runTask(client->pingHost(qs(service.customTransportBaseUrl()))));
    EXPECT_EQ(lastCall().transport, "ZPQ");
}

// Over HTTP a top-level "error" makes the envelope a failure. Here the whole object is placed
// under "data", so its keys are not interpreted.
TEST_F(ZpqPipelineTest, ErrorAndMarksInsideTheReplyObjectStayData)
{
    service.addEndpoint({"/api/v3/odd", "", true, true, [](const fake::FakeCall &) {
                             return fake::FakeReply{200, fake::Json::object({{"error", fake::Json::string("x")},
                                                                             {"last_modified", fake::Json::object()}})};
                         }});
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/odd"));
    ASSERT_FALSE(envelope.isError());
    EXPECT_EQ(envelope.data().toObject().value("error"), QJsonValue("x"));
}

struct CodeCase {
    const char *name;
    fake::ZpqScenarioKind kind;
    // The NotAnObject cases give their reply here: "42" is valid JSON but no object, hence 6007.
    std::string plainReply;
    const char *code;
};

class ZpqCodes : public ZpqPipelineTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ZpqCodes, EachFailureGivesItsCode)
{
    fake::ZpqScenario scenario;
    scenario.kind = GetParam().kind;
    scenario.plainReply = GetParam().plainReply;
    service.setZpqScenario("/api/v3/echo", scenario);
    RequestOptions options;
    // The stalled and the never-closed case end only through this time-out, so it is short. A
    // reply is complete when the connection closes, which is why an answer that did arrive can
    // still end in 6004.
    options.timeout = 400ms;
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"), options);
    ASSERT_TRUE(envelope.isError()) << GetParam().name;
    EXPECT_EQ(envelope.errorCode(), GetParam().code) << GetParam().name;
    EXPECT_TRUE(envelope.error().value("message").isString());
    // A server was reached in each of these cases, so none counts as a connection error, unlike
    // 6001 below.
    EXPECT_FALSE(isConnectionError(envelope.raw())) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, ZpqCodes,
    ::testing::Values(CodeCase{"never answers", fake::ZpqScenarioKind::Stall, "", "6004"},
                      CodeCase{"answers but never closes", fake::ZpqScenarioKind::AnswerWithoutClosing, "", "6004"},
                      CodeCase{"closes without a byte", fake::ZpqScenarioKind::CloseWithoutAnswer, "", "6005"},
                      CodeCase{"not UTF-8", fake::ZpqScenarioKind::BrokenUtf8, "", "6006"},
                      CodeCase{"a list", fake::ZpqScenarioKind::NotAnObject, "[]", "6007"},
                      CodeCase{"a number", fake::ZpqScenarioKind::NotAnObject, "42", "6007"}), testsupport::ByName{});

TEST_F(ZpqPipelineTest, ARefusedConnectionIs6001AndAConnectionError)
{
    useBase(QStringLiteral("tcp://127.0.0.1:%1").arg(closedPort()));
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"));
    EXPECT_EQ(envelope.errorCode(), "6001");
    EXPECT_TRUE(isConnectionError(envelope.raw()));
}

TEST_F(ZpqPipelineTest, AHostWithoutAPortCannotBeReached)
{
    // A missing port gives the same code as a refused connection.
    useBase(QStringLiteral("tcp://127.0.0.1"));
    EXPECT_EQ(send(QStringLiteral("/api/v3/echo")).errorCode(), "6001");
}

TEST_F(ZpqPipelineTest, ALargeReplyThatFindsNoFreeSlotInTimeIs6008)
{
    fake::ZpqScenario large;
    large.kind = fake::ZpqScenarioKind::LargeReply;
    service.setZpqScenario("/api/v3/echo", large);
    auto &queue = DecryptQueue::current();
    // With both slots taken here, the reply cannot be decoded before the 1500 ms run out. That
    // gives 6008, not the 6004 of a server that stays silent.
    ASSERT_TRUE(queue.tryAcquire());
    ASSERT_TRUE(queue.tryAcquire());
    RequestOptions options;
    options.timeout = 1500ms;
    EXPECT_EQ(send(QStringLiteral("/api/v3/echo"), options).errorCode(), "6008");
    // The request that gave up must not stay in the queue as a waiter.
    EXPECT_EQ(queue.waiting(), 0);
}

TEST_F(ZpqPipelineTest, ThreeLargeRepliesShareTheTwoDecodingSlots)
{
    fake::ZpqScenario large;
    large.kind = fake::ZpqScenarioKind::LargeReply;
    large.replyBytes = 2'000'000;
    service.setZpqScenario("/api/v3/echo", large);

    std::vector<std::optional<ReplyEnvelope>> results(3);
    int peakActive = 0;
    // The captures belong to the lambda object, not to the coroutine, so it is a named variable
    // that must outlive the three requests.
    auto one = [&](size_t index) -> QCoro::Task<> {
        ReplyEnvelope envelope = co_await client->sendRequest(QStringLiteral("/api/v3/echo"));
        results[index] = std::move(envelope);
    };
    // A QCoro task starts running as soon as it is called, so all three requests are under way
    // before the wait below.
    auto a = one(0);
    auto b = one(1);
    auto c = one(2);
    ASSERT_TRUE(spinUntil(
        [&] {
            peakActive = std::max(peakActive, DecryptQueue::current().active());
            return results[0] && results[1] && results[2];
        },
        20s));
    for (const auto &result : results) {
        ASSERT_FALSE(result->isError()) << compact(result->map()).constData();
        // The padding has 1,999,972 characters, 28 fewer than replyBytes, which leaves room for
        // the JSON around it.
        EXPECT_EQ(result->data().toObject().value("padding").toString().size(), 2'000'000 - 28);
    }
    EXPECT_LE(peakActive, 2);
    EXPECT_EQ(DecryptQueue::current().active(), 0);
}

}  // namespace
