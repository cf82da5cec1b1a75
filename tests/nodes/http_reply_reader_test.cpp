// Reading a node's HTTP reply: framing by length, chunks or close, caps, and what is not a reply.
#include <gtest/gtest.h>

#include "vpn/node_test/http_reply_reader.h"

namespace mirrow::test {
namespace {

using app::HttpReplyReader;

// Raw reply bytes are pushed into an HttpReplyReader, and its verdict and decoded body are
// compared with a table row. The reader is driven from outside: feed() takes bytes in pieces of
// any size, finish() reports that the peer has closed, and done(), failed(), error() and body()
// give the state reached. The rows cover the ways a body can end and the replies that must not
// count as complete; a separate test keeps feeding until the size caps stop the reader.
struct ReplyCase {
    const char *name;
    QByteArray bytes;
    // Calls finish() after the last byte. The same bytes can be complete with it and incomplete
    // without it, as the two UntilClose rows show.
    bool closeAfter;
    bool done;
    QByteArray body;
};

class HttpReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// Fed whole and then one byte at a time: the outcome is the same.
TEST_P(HttpReplyTest, FramesTheBodyWhateverTheChunkingOfTheBytes)
{
    const ReplyCase &c = GetParam();
    // The second pass puts a boundary inside every line ending, chunk size and header name, so
    // state must survive between calls.
    for (const bool byteByByte : {false, true}) {
        HttpReplyReader reader;
        if (byteByByte) {
            for (char byte : c.bytes)
                reader.feed(QByteArray(1, byte));
        } else {
            reader.feed(c.bytes);
        }
        if (c.closeAfter)
            reader.finish();
        // A false done() covers both a reader still waiting for bytes and one that has failed; the
        // rows do not tell these apart.
        EXPECT_EQ(reader.done(), c.done) << c.name << " byteByByte=" << byteByByte << " " << reader.error().toStdString();
        if (c.done) {
            EXPECT_EQ(reader.body(), c.body) << c.name;
        }
    }
}

// Exactly 17 bytes, which the rows rely on: Content-Length gives 17 in decimal, while the single
// chunk gives 11 in hexadecimal. The Chunked row splits it into 7 and a, that is 7 + 10 bytes.
const QByteArray kBody = R"({"t":"localhost"})";

INSTANTIATE_TEST_SUITE_P(
    Replies, HttpReplyTest,
    ::testing::Values(
        ReplyCase{"ContentLength", "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n" + kBody, false, true, kBody},
        ReplyCase{"HeaderNamesAnyCase", "HTTP/1.1 200 OK\r\ncontent-length: 17\r\n\r\n" + kBody, false, true, kBody},
        ReplyCase{"Chunked",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n{\"t\":\"l\r\na;ext=1\r\nocalhost\"}\r\n0\r\n\r\n",
                  false, true, kBody},
        ReplyCase{"ChunkedWithTrailer",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n11\r\n" + kBody + "\r\n0\r\nX-End: 1\r\n\r\n",
                  false, true, kBody},
        // The blank lines of a second, pipelined reply do not confuse the first.
        ReplyCase{"PipelinedSecondReplyIgnored",
                  "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n" + kBody + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}",
                  false, true, kBody},
        ReplyCase{"BodyWithBlankLines", "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n{\r\n\r\n}\r\n", false, true,
                  "{\r\n\r\n}\r\n"},
        ReplyCase{"UntilClose", "HTTP/1.0 200 OK\r\n\r\n" + kBody, true, true, kBody},
        ReplyCase{"UntilCloseNotYetClosed", "HTTP/1.0 200 OK\r\n\r\n" + kBody, false, false, {}},
        ReplyCase{"HeadersOnly", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", true, false, {}},
        ReplyCase{"ShortBody", "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n" + kBody, true, false, {}},
        ReplyCase{"NotHttp", "SSH-2.0-OpenSSH\r\n\r\n", true, false, {}},
        ReplyCase{"BadChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", true, false, {}},
        ReplyCase{"TooLargeLength", "HTTP/1.1 200 OK\r\nContent-Length: 99999999\r\n\r\n", true, false, {}}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(HttpReplyCaps, EndlessHeadersOrBodyFail)
{
    HttpReplyReader headers;
    headers.feed("HTTP/1.1 200 OK\r\n");
    // Each filler line is 22 bytes, so the header cap has to trip within about 44,000 bytes; the
    // bound ends the loop even if it does not.
    for (int i = 0; i < 2000 && !headers.failed(); ++i)
        headers.feed("X-Filler: 0123456789\r\n");
    EXPECT_TRUE(headers.failed());

    HttpReplyReader body;
    // Without a length or chunked encoding the body runs until the close, so only the cap can end
    // it, here within 400 KiB.
    body.feed("HTTP/1.1 200 OK\r\n\r\n");
    for (int i = 0; i < 400 && !body.failed(); ++i)
        body.feed(QByteArray(1024, 'x'));
    EXPECT_TRUE(body.failed());
}

}  // namespace
}  // namespace mirrow::test
