#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The real MirrowVPN binary, started as a user would, in a home, runtime folder and bundle of the test's own.
namespace mirrow::test {

// The program in a bundle of the test's own, whose stand-in file names the test's helper folders.
QString hostBinary(const QTemporaryDir &home);

// Reads what a process printed until `text` shows up or the limit passes.
bool waitForOutput(QProcess &process, QByteArray &output, const QByteArray &text, int limitMs = 10000);

// The offscreen platform, the test's home and runtime folder, a service nobody answers on loopback and an
// installed helper.
QProcessEnvironment isolatedEnvironment(const QTemporaryDir &home);

// The methods the fake helper was called with so far, in order.
QStringList helperCalls(const QTemporaryDir &home);

// The program in helper mode with the fake helper beside it, once its start-up reached the helper.
struct RunningProgram {
    explicit RunningProgram(const QStringList &helperArguments);
    ~RunningProgram();
    bool start();

    QTemporaryDir home;
    QProcess helper;
    QProcess host;
    QByteArray output;
};

// The fake service with its public-address services, and deployment settings that name them, so that a
// program that runs for a while asks nothing of an outside host.
struct LoopbackService {
    explicit LoopbackService(const QTemporaryDir &home);
    ~LoopbackService();
    bool ready() const;

    QProcess process;
    QString url;
    QString settings;
};

}  // namespace mirrow::test
