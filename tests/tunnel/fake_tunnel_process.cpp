/*
 * Runs the fake tunnel as a child process and steers it from the test through a second local
 * socket, whose name is the tunnel's own with ".control" added. Every command is one JSON object
 * sent over a fresh connection and answered by one object, both behind a four-byte length. start()
 * must have succeeded before the other calls can reach anything.
 */
#include "fake_tunnel_process.h"

#include <QJsonDocument>
#include <QLocalSocket>
#include <QtEndian>

namespace mirrow::test {

FakeTunnelProcess::FakeTunnelProcess() = default;

FakeTunnelProcess::~FakeTunnelProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool FakeTunnelProcess::start() {
    // Errors go straight to the test's own output, while standard output stays readable for the
    // ready line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(MIRROW_FAKE_TUNNEL), {"--socket", socketPath(), "--connect-delay", "50"});
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    QByteArray output;
    // Output is collected because the ready line may arrive in pieces; the 5 seconds limit each
    // wait, not the whole start.
    while (!output.contains("fake-tunnel ready")) {
        if (!m_process.waitForReadyRead(5000)) {
            m_error = QStringLiteral("fake-tunnel did not get ready: ") + QString::fromUtf8(output);
            return false;
        }
        output += m_process.readAllStandardOutput();
    }
    return true;
}

QJsonObject FakeTunnelProcess::control(const QJsonObject &command) {
    QLocalSocket socket;
    socket.connectToServer(socketPath() + ".control");
    if (!socket.waitForConnected(3000)) return {};
    const QByteArray body = QJsonDocument(command).toJson(QJsonDocument::Compact);
    // The length is big-endian: {"cmd":"drop"} has 14 bytes and is preceded by 00 00 00 0e.
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    socket.write(frame + body);
    socket.waitForBytesWritten(3000);
    QByteArray buffer;
    // The size test comes first, so the length is not read before its four bytes are there.
    while (buffer.size() < 4 || quint32(buffer.size() - 4) < qFromBigEndian<quint32>(buffer.constData())) {
        // A timeout gives an empty object, which callers cannot tell from an empty reply.
        if (!socket.waitForReadyRead(3000)) return {};
        buffer += socket.readAll();
    }
    return QJsonDocument::fromJson(buffer.mid(4, qFromBigEndian<quint32>(buffer.constData()))).object();
}

void FakeTunnelProcess::script(QJsonObject fields) {
    fields.insert("cmd", "script");
    control(fields);
}

QJsonArray FakeTunnelProcess::records() {
    return control({{"cmd", "records"}}).value("records").toArray();
}

QJsonArray FakeTunnelProcess::records(const QString &kind) {
    QJsonArray selected;
    for (const QJsonValue &record : records()) {
        if (record.toObject().value("kind").toString() == kind) selected.append(record);
    }
    return selected;
}

void FakeTunnelProcess::setStatus(int status, const QString &configuration) {
    QJsonObject command{{"cmd", "setStatus"}, {"status", status}};
    if (!configuration.isEmpty()) command.insert("configuration", configuration);
    control(command);
}

void FakeTunnelProcess::drop() {
    control({{"cmd", "drop"}});
}

}  // namespace mirrow::test
