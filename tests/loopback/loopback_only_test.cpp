// Tests never leave loopback: CTest runs every case in a network namespace that has only loopback
// (scripts/loopback-only.sh), so a test that tries an outside address fails at once. This holds that up,
// without ever sending anything outside: it looks for a network besides loopback before it tries anything.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An address of the documentation range, never routed anywhere.
constexpr const char *kOutsideAddress = "192.0.2.1";
constexpr int kOutsidePort = 443;
// An outside connection must be refused at once; one still pending after this would be on its way out.
constexpr int kRefusedWithinMs = 2000;

bool machineGivesNoNamespace()
{
    const char *network = std::getenv("MIRROW_NETWORK");
    return network && std::string(network) == "shared";
}

// The interfaces that are up and could carry a packet outside.
std::vector<std::string> outsideInterfaces()
{
    std::vector<std::string> names;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return names;
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if ((entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK))
            names.emplace_back(entry->ifa_name);
    }
    freeifaddrs(list);
    return names;
}

class LoopbackOnlyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (machineGivesNoNamespace())
            GTEST_SKIP() << "this machine gives the tests no network namespace (scripts/loopback-only.sh said so)";
        const std::vector<std::string> outside = outsideInterfaces();
        ASSERT_TRUE(outside.empty()) << "the tests run with a network besides loopback, first " << outside.front()
                                     << ": run them through CTest or scripts/loopback-only.sh";
    }
};

TEST_F(LoopbackOnlyTest, AnOutsideAddressIsRefusedAtOnce)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kOutsidePort);
    ASSERT_EQ(inet_pton(AF_INET, kOutsideAddress, &to.sin_addr), 1);
    int error = 0;
    if (connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0)
        error = errno;
    if (error == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        ASSERT_EQ(poll(&wait, 1, kRefusedWithinMs), 1) << "the connection was still on its way out";
        socklen_t size = sizeof error;
        ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size), 0);
    }
    close(fd);
    EXPECT_NE(error, 0) << "an outside address was reached";
    EXPECT_NE(error, EINPROGRESS);
}

// Loopback itself works: the fakes the tests start listen there.
TEST_F(LoopbackOnlyTest, LoopbackCarriesAConnection)
{
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr *>(&at), sizeof at), 0) << std::strerror(errno);
    ASSERT_EQ(listen(server, 1), 0);
    socklen_t size = sizeof at;
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr *>(&at), &size), 0);
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr *>(&at), sizeof at), 0) << std::strerror(errno);
    close(client);
    close(server);
}

// A name look-up goes nowhere: no resolver outside is asked.
TEST_F(LoopbackOnlyTest, AnOutsideNameDoesNotResolve)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int result = getaddrinfo("example.org", "443", &hints, &found);
    if (found)
        freeaddrinfo(found);
    EXPECT_NE(result, 0);
}

}  // namespace
