#pragma once

#include <QList>
#include <QString>

#include <string_view>

namespace mirrow::platform {
enum class ConnectionKind;
}

namespace mirrow::host {

// What kind of link an interface is, as far as telling connections apart needs.
enum class InterfaceType {
    Unknown,
    Loopback,
    Ethernet,
    Wifi,
    Ppp,
    Phonet,
    Virtual,
};

struct NetworkInterface {
    QString name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    InterfaceType type = InterfaceType::Unknown;
};

// The type the kernel reports for an interface under /sys/class/net/<name>/: whether it has a `wireless`
// folder, and the text of its `type` file (the link-layer hardware number).
InterfaceType interfaceTypeFromSysfs(bool hasWirelessFolder, std::string_view typeFileText);

// Every network interface of the system, each once, in the order the system lists them. Its type comes from
// sysfs, which tells a Wi-Fi card from Ethernet; QNetworkInterface reports both as Ethernet.
QList<NetworkInterface> readNetworkInterfaces();

// The connections the interfaces that are up and running stand for, each once; None when there is none.
QList<::mirrow::platform::ConnectionKind> connectionKindsFromInterfaces(const QList<NetworkInterface> &interfaces);

}  // namespace mirrow::host
