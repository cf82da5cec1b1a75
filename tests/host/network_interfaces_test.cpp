// The network interfaces as the C library and sysfs show them, and the connections they stand for.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>

#include <cstring>
#include <optional>
#include <string>

#include "platform/connectivity.h"
#include "platform/interface_changes.h"
#include "platform/network_interfaces.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

using namespace mirrow;
using host::InterfaceType;
using host::NetworkInterface;

namespace {

// Checks the host's view of network links at three levels: the machine's real interface list,
// tables of made-up input, and a live link. The tables follow the data's path: sysfs text becomes
// an interface type, and types, names and flags become connection kinds. Netlink datagrams built
// by hand then show which messages count as an interface change. The last test creates and removes
// a real link to see that a listener on the kernel's notices emits its signal.
TEST(NetworkInterfaces, FindsTheLoopbackInterfaceOnceWithItsFlags)
{
    const QList<NetworkInterface> interfaces = host::readNetworkInterfaces();
    std::optional<NetworkInterface> loopback;
    QSet<QString> names;
    for (const NetworkInterface &interface : interfaces) {
        EXPECT_FALSE(names.contains(interface.name)) << interface.name.toStdString() << " is listed twice";
        names.insert(interface.name);
        if (interface.loopback)
            loopback = interface;
    }
    // Stops the test here when none was found, since the lines below dereference the optional.
    ASSERT_TRUE(loopback.has_value()) << "no loopback interface among " << interfaces.size();
    EXPECT_TRUE(loopback->up);
    EXPECT_EQ(loopback->type, InterfaceType::Loopback);
    // It never counts as a connection of its own.
    EXPECT_EQ(host::connectionKindsFromInterfaces({*loopback}), QList<platform::ConnectionKind>{platform::ConnectionKind::None});
}

// The wireless flag outranks the number: "1" gives Wifi with it and Ethernet without. A final
// newline is optional, but the text must otherwise be one number: "1 2", "-1", an empty text and a
// number too large to hold all end as Unknown.
TEST(NetworkInterfaces, TellsTheTypeFromSysfs)
{
    const struct {
        bool wireless;
        std::string_view type;
        InterfaceType expected;
    } cases[] = {
        {false, "1\n", InterfaceType::Ethernet},
        {true, "1\n", InterfaceType::Wifi},
        {false, "801\n", InterfaceType::Wifi},
        {false, "772\n", InterfaceType::Loopback},
        {false, "512\n", InterfaceType::Ppp},
        {false, "820\n", InterfaceType::Phonet},
        {false, "65534\n", InterfaceType::Virtual},
        {false, "776", InterfaceType::Virtual},
        {false, "24\n", InterfaceType::Unknown},
        {false, "", InterfaceType::Unknown},
        {false, "none", InterfaceType::Unknown},
        {false, "1 2", InterfaceType::Unknown},
        {false, "-1", InterfaceType::Unknown},
        {false, "99999999999999999999", InterfaceType::Unknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(host::interfaceTypeFromSysfs(c.wireless, c.type), c.expected)
            << "wireless " << c.wireless << ", type \"" << c.type << "\"";
}

// Type alone does not settle the kind: docker0 has the Ethernet type yet yields Other, and an
// Unknown or Virtual interface is judged by its name. An interface counts only with both of its
// state flags set. The lists compare in order, so Ethernet, Wifi, Ethernet must give Ethernet,
// Wifi: first appearance decides the place and repeats are dropped.
TEST(NetworkInterfaces, StandForTheConnectionsThatAreUp)
{
    using K = platform::ConnectionKind;
    using T = InterfaceType;
    const auto up = [](const char *name, T type) { return NetworkInterface{name, true, true, false, type}; };
    const struct {
        const char *name;
        QList<NetworkInterface> interfaces;
        QList<K> kinds;
    } cases[] = {
        {"nothing", {}, {K::None}},
        {"wifi card", {up("wlp2s0", T::Wifi)}, {K::Wifi}},
        {"cable", {up("enp3s0", T::Ethernet)}, {K::Ethernet}},
        {"container links", {up("docker0", T::Ethernet), up("veth12", T::Ethernet), up("br-5a", T::Ethernet)}, {K::Other}},
        {"modem", {up("ppp0", T::Ppp)}, {K::Mobile}},
        {"tunnels by name", {up("tun0", T::Virtual), up("wg0", T::Virtual)}, {K::Vpn}},
        {"unknown types by name", {up("wlan9", T::Unknown), up("wwan0", T::Unknown), up("can0", T::Unknown)},
         {K::Wifi, K::Mobile, K::Other}},
        {"each kind once", {up("enp3s0", T::Ethernet), up("wlp2s0", T::Wifi), up("enp4s0", T::Ethernet)},
         {K::Ethernet, K::Wifi}},
        {"down or not running", {{"enp3s0", false, true, false, T::Ethernet}, {"wlp2s0", true, false, false, T::Wifi}},
         {K::None}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(host::connectionKindsFromInterfaces(c.interfaces), c.kinds) << c.name;
}

// A datagram of netlink messages with the given types, each with `payload` bytes after its header.
QByteArray netlinkMessages(std::initializer_list<std::uint16_t> types, int payload = 16)
{
    QByteArray datagram;
    for (const std::uint16_t type : types) {
        nlmsghdr header{};
        // The length covers header and payload without padding: 16 + 16 = 32 bytes by default, 16
        // + 4 = 20 for a payload of 4.
        header.nlmsg_len = NLMSG_LENGTH(payload);
        header.nlmsg_type = type;
        // Padded to a multiple of four, so that the next message starts where a netlink reader
        // looks for it.
        QByteArray message(NLMSG_ALIGN(header.nlmsg_len), '\0');
        std::memcpy(message.data(), &header, sizeof(header));
        datagram += message;
    }
    return datagram;
}

TEST(InterfaceChanges, TellsLinkAndAddressNoticesFromOthersAndFromBrokenDatagrams)
{
    QByteArray lengthPastTheEnd = netlinkMessages({RTM_NEWLINK});
    // The length is the header's first field, so on a little-endian machine this turns 32 into
    // 127, far past the datagram's 32 bytes.
    lengthPastTheEnd[0] = char(0x7f);
    QByteArray lengthUnderAHeader = netlinkMessages({RTM_NEWADDR});
    // A length of zero is less than the header itself; a reader that stepped by it would never
    // move forward.
    std::memset(lengthUnderAHeader.data(), 0, sizeof(std::uint32_t));
    const struct {
        const char *name;
        QByteArray datagram;
        bool told;
    } cases[] = {
        {"a link came", netlinkMessages({RTM_NEWLINK}), true},
        {"a link went", netlinkMessages({RTM_DELLINK}), true},
        {"an address came", netlinkMessages({RTM_NEWADDR}), true},
        {"an address went", netlinkMessages({RTM_DELADDR}), true},
        {"a route only", netlinkMessages({RTM_NEWROUTE}), false},
        {"the end of a dump", netlinkMessages({NLMSG_DONE}, 4), false},
        {"an address after a route", netlinkMessages({RTM_NEWROUTE, RTM_NEWADDR}), true},
        {"nothing", QByteArray(), false},
        {"less than a header", netlinkMessages({RTM_NEWLINK}).left(8), false},
        {"a length past the datagram", lengthPastTheEnd, false},
        {"a length under a header", lengthUnderAHeader, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(host::tellsOfInterfaceChange(c.datagram), c.told) << c.name;
}

// A pair of virtual links made and removed: it touches no link in use. Needs the right to manage links.
TEST(InterfaceChanges, HearsALinkThatComesAndGoes)
{
    // The listener and the spy must both exist before the link is made, or its notice could be
    // missed.
    host::InterfaceChanges changes;
    ASSERT_TRUE(changes.isListening());
    QSignalSpy changed(&changes, &host::InterfaceChanges::changed);
    // The kernel allows 15 characters in an interface name; "mrw", at most six digits and one
    // letter make 10. The process id keeps parallel runs apart.
    const QString name = QStringLiteral("mrw%1").arg(QCoreApplication::applicationPid() % 1000000);
    const auto ip = [](const QStringList &arguments) {
        QProcess process;
        process.start(QStringLiteral("ip"), arguments);
        // A missing ip program, a timeout, a crash and a non-zero exit all give false, which skips
        // the test at the first call.
        return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    if (!ip({"link", "add", name + "a", "type", "veth", "peer", "name", name + "b"}))
        GTEST_SKIP() << "links cannot be made here";
    EXPECT_TRUE(changed.wait(5000)) << "no notice of the new link";
    // Forgets the notices of the creation, so the count checked after the removal starts from
    // zero.
    changed.clear();
    // Deleting one end of a veth pair removes its peer too.
    ASSERT_TRUE(ip({"link", "del", name + "a"}));
    // The count comes first because wait() sees only signals emitted after it starts.
    EXPECT_TRUE(changed.count() > 0 || changed.wait(5000)) << "no notice of the removed link";
}

}  // namespace
