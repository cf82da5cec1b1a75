#include "platform/network_interfaces.h"

#include "platform/connectivity.h"

#include <algorithm>
#include <charconv>
#include <string>

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirrow::host {
namespace {

// A `type` file holds one decimal number; anything longer is not one.
constexpr std::size_t kSysfsTypeMaxBytes = 32;

// Numbers of the kernel's <linux/if_arp.h> that the C library's header leaves out.
constexpr unsigned kHardwarePhonet = 820;
constexpr unsigned kHardwarePhonetPipe = 821;
constexpr unsigned kHardwareIp6Gre = 823;

struct HardwareTypeRow {
    unsigned hardwareType;
    InterfaceType type;
};

// The link-layer numbers of <net/if_arp.h> that tell connections apart; the rest are Unknown.
constexpr HardwareTypeRow kHardwareTypes[] = {
    {ARPHRD_ETHER, InterfaceType::Ethernet},
    {ARPHRD_LOOPBACK, InterfaceType::Loopback},
    {ARPHRD_PPP, InterfaceType::Ppp},
    {ARPHRD_IEEE80211, InterfaceType::Wifi},
    {ARPHRD_IEEE80211_PRISM, InterfaceType::Wifi},
    {ARPHRD_IEEE80211_RADIOTAP, InterfaceType::Wifi},
    {kHardwarePhonet, InterfaceType::Phonet},
    {kHardwarePhonetPipe, InterfaceType::Phonet},
    {ARPHRD_TUNNEL, InterfaceType::Virtual},
    {ARPHRD_TUNNEL6, InterfaceType::Virtual},
    {ARPHRD_SIT, InterfaceType::Virtual},
    {ARPHRD_IPGRE, InterfaceType::Virtual},
    {kHardwareIp6Gre, InterfaceType::Virtual},
    {ARPHRD_VOID, InterfaceType::Virtual},
    {ARPHRD_NONE, InterfaceType::Virtual},
};

std::string_view trimmedText(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The kernel names interfaces without slashes; a name that would step out of the interface's folder is
// read as nothing.
bool isPlainInterfaceName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Attribute files of sysfs are made by the kernel as they are read and never wait, so the size cap is
// the only bound they need.
std::string readSysfsType(const std::string &folder)
{
    const int file = ::open((folder + "/type").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return {};
    char buffer[kSysfsTypeMaxBytes];
    const ssize_t got = ::read(file, buffer, sizeof(buffer));
    ::close(file);
    // A full buffer could be the start of something longer.
    if (got <= 0 || static_cast<std::size_t>(got) >= sizeof(buffer))
        return {};
    return std::string(buffer, static_cast<std::size_t>(got));
}

InterfaceType sysfsTypeOf(const std::string &name)
{
    if (!isPlainInterfaceName(name))
        return InterfaceType::Unknown;
    const std::string folder = "/sys/class/net/" + name;
    struct stat info {};
    const bool wireless = ::stat((folder + "/wireless").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    return interfaceTypeFromSysfs(wireless, readSysfsType(folder));
}

}  // namespace

InterfaceType interfaceTypeFromSysfs(bool hasWirelessFolder, std::string_view typeFileText)
{
    // A wireless card shows itself as Ethernet to the link layer; its wireless folder tells it apart.
    if (hasWirelessFolder)
        return InterfaceType::Wifi;
    const std::string_view text = trimmedText(typeFileText);
    unsigned hardwareType = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hardwareType);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return InterfaceType::Unknown;
    for (const HardwareTypeRow &row : kHardwareTypes)
        if (row.hardwareType == hardwareType)
            return row.type;
    return InterfaceType::Unknown;
}

QList<NetworkInterface> readNetworkInterfaces()
{
    QList<NetworkInterface> interfaces;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return interfaces;
    // The list has an entry per address (and one per link), so most interfaces come several times.
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name)
            continue;
        const QString name = QString::fromLocal8Bit(entry->ifa_name);
        const bool known = std::any_of(interfaces.cbegin(), interfaces.cend(),
                                       [&name](const NetworkInterface &interface) { return interface.name == name; });
        if (known)
            continue;
        const unsigned flags = entry->ifa_flags;
        interfaces.append({name, (flags & IFF_UP) != 0, (flags & IFF_RUNNING) != 0, (flags & IFF_LOOPBACK) != 0,
                           sysfsTypeOf(entry->ifa_name)});
    }
    ::freeifaddrs(list);
    return interfaces;
}

QList<platform::ConnectionKind> connectionKindsFromInterfaces(const QList<NetworkInterface> &interfaces)
{
    QList<platform::ConnectionKind> kinds;
    const auto add = [&kinds](platform::ConnectionKind kind) {
        if (!kinds.contains(kind))
            kinds.append(kind);
    };
    for (const NetworkInterface &interface : interfaces) {
        if (!interface.up || !interface.running || interface.loopback)
            continue;
        const QString &name = interface.name;
        switch (interface.type) {
        case InterfaceType::Wifi: add(platform::ConnectionKind::Wifi); continue;
        case InterfaceType::Ethernet:
            // Bridges and container links report themselves as Ethernet too.
            add(name.startsWith(QLatin1String("docker")) || name.startsWith(QLatin1String("veth")) ||
                        name.startsWith(QLatin1String("br-"))
                    ? platform::ConnectionKind::Other
                    : platform::ConnectionKind::Ethernet);
            continue;
        case InterfaceType::Ppp:
        case InterfaceType::Phonet: add(platform::ConnectionKind::Mobile); continue;
        default: break;
        }
        if (name.startsWith(QLatin1String("tun")) || name.startsWith(QLatin1String("wg")) ||
            name.startsWith(QLatin1String("tap")))
            add(platform::ConnectionKind::Vpn);
        else if (name.startsWith(QLatin1String("wl")))
            add(platform::ConnectionKind::Wifi);
        else if (name.startsWith(QLatin1String("ww")))
            add(platform::ConnectionKind::Mobile);
        else
            add(platform::ConnectionKind::Other);
    }
    if (kinds.isEmpty())
        kinds.append(platform::ConnectionKind::None);
    return kinds;
}

}  // namespace mirrow::host
