#include "port_check_button.h"

namespace mirrow::app {

QCoro::Task<bool> probeLocalPort(quint16, std::chrono::milliseconds) { co_return false; }

QString portCheckText(const QList<LocalPortState> &) { return {}; }

void showPortCheckDialog(const QString &, QWidget *) {}

PortCheckButton::PortCheckButton(QWidget *parent) : PortCheckButton(kCheckedLocalPorts, parent) {}

PortCheckButton::PortCheckButton(QList<quint16> ports, QWidget *parent)
    : QPushButton(QStringLiteral("Check Ports"), parent), m_ports(std::move(ports))
{
}

QCoro::Task<> PortCheckButton::checkLocalPorts() { co_return; }

}  // namespace mirrow::app
