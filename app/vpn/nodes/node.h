#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirrow::app {

// One server node as the service lists it, plus the state of its last test (never stored).
struct Node {
    std::optional<QString> type;  // "free", "free_signup", "regular", "vip", "svip", "admin"
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> host;      // TLS server name, and the "t" value of its test
    std::optional<QString> ip;        // address to connect to
    std::optional<QString> statusIp;  // address for tests while the tunnel is up; ip when none is given
    std::optional<QString> port;      // decimal text, parsed when a test connects
    std::optional<QString> region;    // region key; the part before the first "_" is the country code
    std::optional<QString> provider;
    int maxOnline = 0;
    std::optional<QString> tlsMode;
    std::optional<QString> version;
    std::optional<QMap<QString, QString>> coreVersions;
    std::optional<QString> dnsProtocol;
    std::optional<QString> linkupLimit;
    std::optional<QString> linkdownLimit;
    bool ipv6Enable = false;
    bool disable = false;
    std::optional<QString> status;
    std::optional<QStringList> isp;  // the providers it serves best

    // Test state.
    qint64 testStartedAt = 0;
    std::optional<qint64> latencyMs;
    std::optional<qint64> serverDelayMs;
    std::optional<qint64> ispPenaltyMs;
    std::optional<QString> testError;

    // The region's country code, for its flag.
    QString countryCode() const;
    bool listsIsp(const QString &keyword) const { return isp && isp->contains(keyword); }
};

Node nodeFromJson(const QJsonObject &json);
// Reading back what this writes gives the same node (test state aside).
QJsonObject nodeToJson(const Node &node);
// The same node: equal id, host, ip and port.
bool sameNode(const Node &a, const Node &b);

}  // namespace mirrow::app
