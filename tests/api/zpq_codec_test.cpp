// The custom transport's bytes and its decoding slots.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "api/zpq/decrypt_queue.h"
#include "api/zpq/zpq_connection.h"
#include "api/zpq/zpq_message.h"
#include "support/run_task.h"
#include "zpq_server.h"
#include "support/case_names.h"

using namespace mirrow::app;
using mirrow::fake::ZpqServer;
using mirrow::test::runTask;
using mirrow::test::spinUntil;
using namespace std::chrono_literals;

namespace {

// Takes pointer and length together, so a zero byte inside scrambled data is copied instead of
// ending the text.
QByteArray bytesOf(const std::string &text) { return QByteArray(text.data(), qsizetype(text.size())); }

TEST(ZpqBytes, ARequestIsXoredWithItsLength)
{
    // 300 is 0x12C, whose low byte is 0x2C, or 44. The key is therefore the length cut to one
    // byte, and a size above 255 is what shows the cut: 'a' (97) becomes 97 ^ 44 = 77 at every
    // position.
    const QByteArray plain(300, 'a');
    const QByteArray scrambled = scrambleRequest(plain);
    for (qsizetype i = 0; i < plain.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(scrambled[i]), static_cast<unsigned char>('a' ^ 44)) << i;
    EXPECT_EQ(bytesOf(ZpqServer::descrambleRequest(scrambled.toStdString())), plain);
}

TEST(ZpqBytes, RepliesAreChainedToThePreviousPlainByte)
{
    // The inputs are a single byte with no successor, text with multi-byte UTF-8 characters, and a
    // run longer than 65,535 bytes.
    for (const std::string &plain : {std::string("{"), std::string(R"({"a":"é 中"})"), std::string(70'000, 'z')}) {
        const QByteArray scrambled = bytesOf(ZpqServer::scrambleReply(plain));
        // The first byte has no predecessor to be chained to, so it travels unchanged and the
        // decoder can start from it.
        EXPECT_EQ(scrambled[0], plain[0]);
        EXPECT_EQ(descrambleReply(scrambled), bytesOf(plain));
    }
    EXPECT_TRUE(descrambleReply({}).isEmpty());
}

TEST(ZpqBytes, TheMessageKeepsItsKeyOrder)
{
    // "b" stands before "a" on purpose: a QJsonObject would sort the keys, while the expected text
    // keeps the order in which the fields were given.
    const ZPQMessage message{"/api/v3/user/get", "api.test", FieldMap{{"b", 1}, {"a", "x"}}};
    EXPECT_EQ(message.wireText(42), R"({"path":"/api/v3/user/get","domain":"api.test","data":{"b":1,"a":"x"},"timestamp":42})");
}

struct ReplyCase {
    const char *name;
    QByteArray plain;
    const char *code;  // "" for a data reply
};

class ZpqReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ZpqReplies, DecodeOrFailWithTheirCode)
{
    const ZPQReply reply = replyFromBytes(GetParam().plain);
    // An empty code marks a case that must decode, so the error checks below are left to the
    // failing cases.
    if (!*GetParam().code) {
        ASSERT_FALSE(reply.isError()) << GetParam().name;
        return;
    }
    ASSERT_TRUE(reply.isError()) << GetParam().name;
    EXPECT_EQ(reply.error.value("code"), QJsonValue(GetParam().code)) << GetParam().name;
    EXPECT_TRUE(reply.error.value("message").isString());
}

// Valid JSON that is not an object gets the same 6007 as JSON that does not parse. 6006 is for
// bytes that are not UTF-8: 0xC3 opens a two-byte sequence, and 0x28 cannot continue it.
INSTANTIATE_TEST_SUITE_P(Bytes, ZpqReplies,
                         ::testing::Values(ReplyCase{"object", R"({"status":"ok"})", ""},
                                           ReplyCase{"list", "[]", "6007"}, ReplyCase{"number", "42", "6007"},
                                           ReplyCase{"broken json", "{\"a\":", "6007"},
                                           ReplyCase{"broken utf-8", "{\"a\":\"\xC3\x28\"}", "6006"}), testsupport::ByName{});

TEST(ZpqReplies, NotAnObjectCarriesTheTextInItsMessage)
{
    const ZPQReply reply = replyFromBytes("[1]");
    EXPECT_TRUE(reply.error.value("message").toString().startsWith("[1] - "));
}

class DecryptQueueTest : public ::testing::Test {
protected:
    // The queue outlives a single test, so slots still held here would carry over into the next. A
    // release with a waiter hands the slot on without lowering active(), so the loop ends once the
    // waiters are gone.
    void TearDown() override
    {
        while (queue().active() > 0)
            queue().release();
    }
    static DecryptQueue &queue() { return DecryptQueue::current(); }
};

TEST_F(DecryptQueueTest, TwoSlotsThenWaitersInArrivalOrder)
{
    EXPECT_TRUE(queue().tryAcquire());
    EXPECT_TRUE(queue().tryAcquire());
    EXPECT_FALSE(queue().tryAcquire());

    std::vector<int> granted;
    // A lambda coroutine reads its captures through the closure object, so the closure is a named
    // local that outlives both tasks.
    auto waitFor = [&](int id) -> QCoro::Task<> {
        co_await queue().acquire();
        granted.push_back(id);
    };
    // A QCoro task runs at the call up to its first suspension, so both waits are queued, in this
    // order, before waiting() is read.
    auto first = waitFor(1);
    auto second = waitFor(2);
    EXPECT_EQ(queue().waiting(), 2);

    queue().release();  // passes the slot on: still two active
    ASSERT_TRUE(spinUntil([&] { return granted.size() == 1; }));
    EXPECT_EQ(granted, std::vector<int>{1});
    EXPECT_EQ(queue().active(), 2);
    queue().release();
    ASSERT_TRUE(spinUntil([&] { return granted.size() == 2; }));
    EXPECT_EQ(granted, (std::vector<int>{1, 2}));
}

TEST_F(DecryptQueueTest, ATimedOutWaitLeavesTheQueue)
{
    queue().tryAcquire();
    queue().tryAcquire();
    EXPECT_THROW(runTask(queue().acquire(50ms)), DecryptTimeoutError);
    EXPECT_EQ(queue().waiting(), 0);
    EXPECT_EQ(queue().active(), 2);
    // With no waiter left the count really falls from 2 to 1. Had the timed-out wait stayed
    // queued, it would have taken this slot and the count would still be 2.
    queue().release();
    EXPECT_EQ(queue().active(), 1);
}

// The size is that of the whole plain object. Head and tail take 12 + 2 bytes, so 100'000 leaves
// 99'986 of padding; a size below 14 would wrap the unsigned subtraction.
QByteArray scrambledObject(qsizetype size)
{
    const std::string head = "{\"padding\":\"";
    const std::string tail = "\"}";
    return bytesOf(ZpqServer::scrambleReply(head + std::string(size_t(size) - head.size() - tail.size(), 'x') + tail));
}

TEST_F(DecryptQueueTest, AMediumReplyDecodesHereWhenBothSlotsAreBusy)
{
    queue().tryAcquire();
    queue().tryAcquire();
    // Nobody releases a slot here, so a decoded reply means the decoder gave up waiting after 10
    // ms and went on without one.
    const ZPQReply reply = runTask(decodeZpqReply(scrambledObject(100'000), 10ms), 5s);
    EXPECT_FALSE(reply.isError());
    EXPECT_EQ(queue().waiting(), 0);
}

TEST_F(DecryptQueueTest, ALargeReplyWaitsForASlot)
{
    queue().tryAcquire();
    queue().tryAcquire();
    // At this size running out of time is an error; there is no fallback to decoding without a
    // slot.
    EXPECT_THROW(runTask(decodeZpqReply(scrambledObject(600'000), 50ms)), DecryptTimeoutError);

    bool done = false;
    ZPQReply reply;
    auto decode = [&]() -> QCoro::Task<> {
        reply = co_await decodeZpqReply(scrambledObject(600'000), 10s);
        done = true;
    };
    auto pending = decode();
    EXPECT_EQ(queue().waiting(), 1);
    queue().release();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_FALSE(reply.isError());
    // Two slots were taken, the release passed one to the decoder, and the decoder gave it back
    // when it finished: 2, 2, then 1.
    EXPECT_EQ(queue().active(), 1);  // its slot came back after the worker
}

}  // namespace
