#pragma once

#include <QList>
#include <QPushButton>
#include <QString>
#include <chrono>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// The local ports the check looks at, in the order it reports them (9876 is the local proxy's).
inline const QList<quint16> kCheckedLocalPorts{1234, 9876};
// A port that has not accepted the connection by then counts as closed.
inline constexpr std::chrono::milliseconds kPortProbeLimit{300};

// Whether something on 127.0.0.1 accepts a TCP connection at `port` within `limit`; the connection is
// closed at once without sending anything.
QCoro::Task<bool> probeLocalPort(quint16 port, std::chrono::milliseconds limit = kPortProbeLimit);

struct LocalPortState {
    quint16 port = 0;
    bool open = false;
};
// One line per port, "<port>: OPEN" or "<port>: closed", in the given order.
QString portCheckText(const QList<LocalPortState> &states);

// The result dialog over the window of `context`: a title, the text in selectable monospace and a Close
// button, in the skin's page colours.
void showPortCheckDialog(const QString &text, QWidget *context);

// The staff tool "Check Ports": probes the local ports together and shows what listens in a dialog. Nothing
// shows when the button is gone before the probes end.
class PortCheckButton : public QPushButton {
    Q_OBJECT
public:
    explicit PortCheckButton(QWidget *parent = nullptr);
    // Other ports than the standard two (tests listen on free ones).
    PortCheckButton(QList<quint16> ports, QWidget *parent = nullptr);

    // Probes every port at once, then shows the dialog if the button is still shown.
    QCoro::Task<> checkLocalPorts();

    const QList<quint16> &ports() const { return m_ports; }

signals:
    // The probes have ended; `text` is what the dialog shows.
    void checkFinished(const QString &text);

private:
    QList<quint16> m_ports;
};

}  // namespace mirrow::app
