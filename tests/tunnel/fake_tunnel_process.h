#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace mirrow::test {

// The real fake-tunnel program, started for one test in its own temporary folder, and a client of its control
// socket (blocking calls, tests only).
class FakeTunnelProcess {
public:
    FakeTunnelProcess();
    ~FakeTunnelProcess();

    // Starts the program and waits until it listens; false with the reason in errorText().
    bool start();
    const QString &errorText() const { return m_error; }
    QString socketPath() const { return m_folder.filePath("tunnel.sock"); }
    QString folder() const { return m_folder.path(); }

    // Sends one control command and returns its answer (empty on failure).
    QJsonObject control(const QJsonObject &command);
    void script(QJsonObject fields);
    QJsonArray records();
    // The records of one kind ("start", "stop", "message").
    QJsonArray records(const QString &kind);
    void setStatus(int status, const QString &configuration = {});
    void drop();

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    QString m_error;
};

}  // namespace mirrow::test
