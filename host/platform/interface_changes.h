#pragma once

#include <QByteArrayView>
#include <QObject>

class QSocketNotifier;

namespace mirrow::host {

// Whether a datagram read from a route socket tells of a link or an address that came, went or changed:
// one or more whole netlink messages, any of them RTM_NEWLINK, RTM_DELLINK, RTM_NEWADDR or RTM_DELADDR.
// A cut or malformed datagram tells nothing.
bool tellsOfInterfaceChange(QByteArrayView datagram);

// The kernel's own notices of links and addresses changing (a route netlink socket joined to the link and
// address groups), so the interfaces are read again only when something changed, instead of on a timer
// that wakes an idle program. Notices from any sender but the kernel are dropped.
class InterfaceChanges final : public QObject {
    Q_OBJECT
public:
    explicit InterfaceChanges(QObject *parent = nullptr);
    ~InterfaceChanges() override;

    // False when the socket could not be opened or joined (no netlink here): nothing will be told then.
    bool isListening() const { return m_socket >= 0; }

signals:
    // Once for every read of the socket that held a notice; a burst of notices may come as one.
    void changed();

private:
    void readNotices();

    int m_socket = -1;
    QSocketNotifier *m_notifier = nullptr;
};

}  // namespace mirrow::host
