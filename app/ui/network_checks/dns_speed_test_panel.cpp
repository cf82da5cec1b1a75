#include "dns_speed_test_panel.h"

#include <QPushButton>

namespace mirrow::app {

DnsResolverAddress configuredDnsResolver() { return {QHostAddress(QString::fromLatin1(kDefaultDnsResolver)), 53}; }

const QByteArray &dnsQueryPacket()
{
    static const QByteArray packet;
    return packet;
}

bool isDnsSpeedTestAnswer(const QByteArray &) { return false; }

QCoro::Task<std::optional<qint64>> timeDnsQuery(DnsResolverAddress, std::chrono::milliseconds) { co_return std::nullopt; }

std::optional<DnsSpeedResults> summarizeDnsTimings(const QList<double> &) { return std::nullopt; }

DnsSpeedTestPanel::DnsSpeedTestPanel(QWidget *parent) : DnsSpeedTestPanel(configuredDnsResolver(), {}, parent) {}

DnsSpeedTestPanel::DnsSpeedTestPanel(DnsResolverAddress resolver, DnsSpeedTestPacing pacing, QWidget *parent)
    : QWidget(parent), m_resolver(std::move(resolver)), m_pacing(pacing), m_statusKey(QStringLiteral("dns_fast_test_msg"))
{
    m_button = new QPushButton(this);
}

DnsSpeedTestPanel::~DnsSpeedTestPanel() = default;

QCoro::Task<> DnsSpeedTestPanel::runDnsSpeedTest() { co_return; }

void DnsSpeedTestPanel::build() {}
void DnsSpeedTestPanel::redraw() {}

}  // namespace mirrow::app
