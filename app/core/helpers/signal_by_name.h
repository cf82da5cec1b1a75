#pragma once

#include <QList>
#include <QObject>
#include <QSslError>
#include <functional>

namespace mirrow::app {

// Connections to the signals of Qt Network's objects by the signal's signature as the sender's meta-object
// writes it ("finished()", "errorOccurred(QAbstractSocket::SocketError)"), each to a function run in
// `context`'s thread while both `sender` and `context` live. The bundle's app library is loaded before Qt
// Network, which the program loads after the first frame: the dynamic loader binds an address the library
// takes of another library's function when the library loads, but a call only when it is first made. A
// connection by address would take the signal's; one made here takes none. False when `sender` has no such
// signal.
bool connectByName(QObject *sender, const char *signal, QObject *context, std::function<void()> slot);
bool connectByName(QObject *sender, const char *signal, QObject *context, std::function<void(qint64, qint64)> slot);
bool connectByName(QObject *sender, const char *signal, QObject *context,
                   std::function<void(const QList<QSslError> &)> slot);

namespace detail {

// Receives one signal for a function; a child of the connection's context, and gone with the sender too.
class SignalRelay final : public QObject {
    Q_OBJECT
public:
    std::function<void()> plain;
    std::function<void(qint64, qint64)> counts;
    std::function<void(const QList<QSslError> &)> tlsErrors;

public slots:
    void relay() { plain(); }
    void relayCounts(qint64 first, qint64 second) { counts(first, second); }
    void relayTlsErrors(const QList<QSslError> &errors) { tlsErrors(errors); }
};

}  // namespace detail
}  // namespace mirrow::app
