#pragma once

#include <QFile>
#include <QString>

// For tests that start the program itself: deployment settings whose outside services (the public-address
// echo, country and summary services, the STUN servers) all lie on a loopback port nobody answers, over the
// build's own settings, so a whole start asks no outside host anything. Pass the file as MIRROW_SETTINGS,
// and MIRROW_FAKE_SERVICE_URL for the service's hosts.
namespace mirrow::test {

// An address on this machine where nothing listens (the discard port).
inline constexpr const char *kNobodyOnLoopback = "127.0.0.1:9";

inline bool writeLoopbackDeployment(const QString &buildSettings, const QString &path)
{
    QFile from(buildSettings);
    QFile to(path);
    if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray nobody(kNobodyOnLoopback);
    to.write(from.readAll());
    to.write("\n[publicIp]\necho_url=https://" + nobody + "/echo\ncountry_url=https://" + nobody +
             "\nsummary_url=https://" + nobody + "/json\nstun_servers=" + nobody + "\n");
    return to.error() == QFileDevice::NoError;
}

}  // namespace mirrow::test
