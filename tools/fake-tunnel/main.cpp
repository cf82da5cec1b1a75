// The packet-tunnel extension stand-in for tests and the demo:
//   fake-tunnel [--socket PATH] [--control PATH] [--appex FILE] [--connect-delay MS]
// --socket   where the host reaches it (default: $XDG_RUNTIME_DIR/mirrow-fake-tunnel.sock, else /tmp)
// --control  the control socket for tests (default: the socket path followed by ".control")
// --appex    also write the bundle descriptor FILE (Contents/PlugIns/PacketTunnel.appex) that points the host
//            here, and remove it again on exit, which puts the host back in helper mode
// Prints "fake-tunnel ready <socket>" once it listens; ends on SIGINT or SIGTERM.
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>
#include <csignal>

#include "fake_tunnel.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

QString defaultSocket() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = runtime.isEmpty() ? QDir::tempPath() : runtime;
    return QDir(folder).filePath(QStringLiteral("mirrow-fake-tunnel-%1.sock").arg(geteuid()));
}

bool writeDescriptor(const QString &file, const QString &socket) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile output(file);
    const QJsonObject content{{"socket", QFileInfo(socket).absoluteFilePath()}};
    return output.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           output.write(QJsonDocument(content).toJson()) > 0;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption socketOption("socket", "Extension socket path.", "path", defaultSocket());
    const QCommandLineOption controlOption("control", "Control socket path.", "path");
    const QCommandLineOption appexOption("appex", "Bundle descriptor to write.", "file");
    const QCommandLineOption delayOption("connect-delay", "Milliseconds from connecting to connected.", "ms");
    parser.addOptions({socketOption, controlOption, appexOption, delayOption});
    parser.addHelpOption();
    parser.process(application);

    const QString socket = parser.value(socketOption);
    const QString control = parser.isSet(controlOption) ? parser.value(controlOption) : socket + ".control";
    mirrow::fake::FakeTunnel tunnel;
    if (parser.isSet(delayOption)) tunnel.script().connectDelayMs = parser.value(delayOption).toInt();
    QString error;
    if (!tunnel.listen(socket, control, &error)) {
        QTextStream(stderr) << "fake-tunnel: " << error << "\n";
        return 1;
    }
    const QString appex = parser.value(appexOption);
    if (!appex.isEmpty() && !writeDescriptor(appex, socket)) {
        QTextStream(stderr) << "fake-tunnel: cannot write " << appex << "\n";
        return 1;
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, &application, [] {
        if (g_stop) QCoreApplication::quit();
    });
    stopPoll.start(100);

    QTextStream(stdout) << "fake-tunnel ready " << socket << "\n" << Qt::flush;
    const int result = application.exec();
    if (!appex.isEmpty()) QFile::remove(appex);
    return result;
}
