#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include "stun_message.h"

namespace mirrow::app {

// Where the public address, its country and the JSON summary come from. Each is a deployment setting with a
// public service as its default, so a test or a deployment points it elsewhere; only https addresses are
// used (verified like every request of the app), anything else leaves that source out.
struct PublicIpServiceUrls {
    std::optional<QUrl> echo;     // answers the caller's address as plain text
    std::optional<QUrl> country;  // "<base>/v1/ip/country/<address>" answers a country code as plain text
    std::optional<QUrl> summary;  // answers a JSON object with "ip", "country", "org", …

    static PublicIpServiceUrls fromSettings();
};

// The STUN servers to ask, in order: the remote configuration's "stun_servers" (a JSON list of
// "host[:port]" texts) when it gives any, else the deployment's built-in list.
QList<StunServer> stunServers();
QList<StunServer> builtInStunServers();

// The three lookups, each one plain GET without the service's common fields or signature. A failure is
// reported like any geo lookup failure and reads as nothing found. An address only counts once it parses
// as an IP address.
QCoro::Task<QString> lookupIpEcho(std::optional<std::chrono::milliseconds> timeout);
QCoro::Task<QString> fetchCountryOfIp(QString ip, std::optional<std::chrono::milliseconds> timeout);
struct IpAndCountry {
    QString ip;
    QString country;
};
QCoro::Task<IpAndCountry> fetchIpAndCountry(std::optional<std::chrono::milliseconds> timeout);

// The text form of a valid IP address, or empty.
QString normalisedIp(const QString &text);

}  // namespace mirrow::app
