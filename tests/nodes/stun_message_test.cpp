// The STUN Binding request and the reading of answers, byte by byte.
#include <gtest/gtest.h>

#include <QByteArray>

#include "vpn/public_ip/stun_message.h"

namespace mirrow::test {
namespace {

using app::parseHostPort;
using app::parseStunResponse;

// Builds STUN datagrams by hand from hex and checks how they are read, without opening a socket.
// Each response is a header plus attributes, joined per case and given to parseStunResponse
// together with the transaction the request would have used. Both the header and the IPv6
// attribute draw on this one transaction, so a change here moves the expected bytes with it. The
// remaining tests pin the exact bytes of a request and the way a server entry is split into host
// and port.
const QByteArray kTransaction = QByteArray::fromHex("0102030405060708090a0b0c");

// The length comes from the caller instead of being measured, so a case can announce more bytes
// than it carries. It is written high byte first: 12 becomes 00 0c.
QByteArray header(const char *type, int length, const QByteArray &transaction = kTransaction)
{
    QByteArray bytes = QByteArray::fromHex(type);
    bytes.append(char(length >> 8)).append(char(length & 0xff));
    return bytes + QByteArray::fromHex("2112a442") + transaction;
}

// XOR-MAPPED-ADDRESS of 203.0.113.5:40000 (port 0x9c40 ^ 0x2112 = 0xbd52; address ^ cookie).
const QByteArray kXorV4 = QByteArray::fromHex("00200008" "0001bd52" "ea12d547");
// MAPPED-ADDRESS of the same, not XORed.
const QByteArray kMappedV4 = QByteArray::fromHex("00010008" "00019c40" "cb007105");
// XOR-MAPPED-ADDRESS of 2001:db8::1 port 40000.
QByteArray xorV6()
{
    const QByteArray plain = QByteArray::fromHex("20010db8000000000000000000000001");
    // An IPv6 address is masked with 16 bytes, the 4 of the cookie and then the 12 of the
    // transaction, so it only decodes with the matching transaction. The first byte here is 0x20 ^
    // 0x21 = 0x01.
    const QByteArray mask = QByteArray::fromHex("2112a442") + kTransaction;
    QByteArray value = QByteArray::fromHex("00200014" "0002bd52");
    for (int i = 0; i < 16; ++i)
        value.append(char(plain.at(i) ^ mask.at(i)));
    return value;
}

struct DatagramCase {
    const char *name;
    QByteArray datagram;
    const char *expected;  // address text, or "" for nothing
    // Both sample attributes carry port 40000, so no case sets its own; it is not compared when no
    // address is expected.
    int port = 40000;
};

class StunResponseTest : public ::testing::TestWithParam<DatagramCase> {};

TEST_P(StunResponseTest, ReadsOnlyAnAnswerToThisRequest)
{
    const DatagramCase &c = GetParam();
    const auto mapped = parseStunResponse(c.datagram, kTransaction);
    // Wrapped in QByteArray to compare the text, as comparing the pointer with "" would compare
    // addresses.
    if (QByteArray(c.expected).isEmpty()) {
        EXPECT_FALSE(mapped.has_value());
        return;
    }
    ASSERT_TRUE(mapped.has_value());
    EXPECT_EQ(mapped->address.toString(), QString::fromLatin1(c.expected));
    EXPECT_EQ(mapped->port, c.port);
}

// An IPv4 attribute takes 12 bytes, 4 of header and 8 of value, and an IPv6 one 24.
// LengthPastDatagram announces 40 bytes but carries 12. In AttributePastMessage the message length
// of 8 is true, and it is the attribute that claims 8 bytes of value with only 4 left.
// ShortXorValue has consistent lengths but no room for an address after the port.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, StunResponseTest,
    ::testing::Values(
        DatagramCase{"XorMappedIpv4", header("0101", 12) + kXorV4, "203.0.113.5"},
        DatagramCase{"XorMappedIpv6", header("0101", 24) + xorV6(), "2001:db8::1"},
        DatagramCase{"MappedAddressOnly", header("0101", 12) + kMappedV4, ""},
        DatagramCase{"MappedBeforeXorMapped", header("0101", 24) + kMappedV4 + kXorV4, "203.0.113.5"},
        // An unknown attribute of 5 bytes is padded to 8 before the next one.
        DatagramCase{"PaddedUnknownAttributeFirst",
                     header("0101", 24) + QByteArray::fromHex("80220005" "6162636465000000") + kXorV4, "203.0.113.5"},
        DatagramCase{"OtherTransaction", header("0101", 12, QByteArray(12, 'x')) + kXorV4, ""},
        DatagramCase{"BindingRequestNotResponse", header("0001", 12) + kXorV4, ""},
        DatagramCase{"ErrorResponse", header("0111", 12) + kXorV4, ""},
        DatagramCase{"WrongCookie", QByteArray::fromHex("0101000c" "deadbeef") + kTransaction + kXorV4, ""},
        DatagramCase{"LengthPastDatagram", header("0101", 40) + kXorV4, ""},
        DatagramCase{"AttributePastMessage", header("0101", 8) + kXorV4.left(8), ""},
        DatagramCase{"ShortXorValue", header("0101", 8) + QByteArray::fromHex("00200004" "0001bd52"), ""},
        DatagramCase{"UnknownFamily", header("0101", 12) + QByteArray::fromHex("00200008" "0003bd52" "eae1d547"), ""},
        DatagramCase{"Ipv6FamilyTooShort", header("0101", 12) + QByteArray::fromHex("00200008" "0002bd52" "eae1d547"), ""},
        DatagramCase{"HeaderOnly", header("0101", 0), ""},
        DatagramCase{"Truncated", QByteArray::fromHex("0101000c2112"), ""}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(StunRequest, IsTwentyBytesWithTypeLengthCookieAndTransaction)
{
    const QByteArray request = app::buildStunBindingRequest(kTransaction);
    // The first 8 bytes are type 0001, length 0 because no attribute follows, and the cookie; the
    // 12 of the transaction make 20.
    EXPECT_EQ(request.toHex(), QByteArray("000100002112a442") + kTransaction.toHex());
}

struct HostPortCase {
    const char *text;
    const char *host;
    int port;
};

TEST(StunServerEntries, SplitAtTheLastColon)
{
    // A missing or non-numeric port gives 3478, and the text after the colon is dropped from the
    // host. An IPv6 address needs brackets to stay whole: without them its last group is taken as
    // the port, so 2001:db8::1 gives port 1.
    const HostPortCase cases[] = {
        {"stun.example.org:19302", "stun.example.org", 19302},
        {"stun.example.org", "stun.example.org", 3478},
        {"stun.example.org:abc", "stun.example.org", 3478},
        {"[2001:db8::1]:5349", "2001:db8::1", 5349},
        {"2001:db8::1", "2001:db8:", 1},
        {"198.51.100.1:3479", "198.51.100.1", 3479},
    };
    for (const HostPortCase &c : cases) {
        const app::StunServer server = parseHostPort(QString::fromLatin1(c.text));
        EXPECT_EQ(server.host, QString::fromLatin1(c.host)) << c.text;
        EXPECT_EQ(server.port, c.port) << c.text;
    }
}

}  // namespace
}  // namespace mirrow::test
