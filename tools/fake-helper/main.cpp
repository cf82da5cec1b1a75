// The fake privileged helper as a program, for the demo and the tests that need a real process.
//   --socket-dir DIR       where to listen (created owner-only when missing)
//   --version V --build B  what getVersion reports (default: the build the host expects)
//   --refuse-access        access answers "not granted"
//   --silent NAME          never answer that method (repeatable)
//   --late NAME=MS         answer that method after MS milliseconds (repeatable)
//   --drop-on NAME         close the connection when that method arrives (repeatable)
//   --exit-on NAME         exit when that method arrives, without answering (repeatable)
//   --close-on-accept      close every connection as soon as it is accepted (a helper that crash-loops)
//   --log FILE             append every call as one JSON line
//   --client-uid UID       the only user whose clients are served (default: this process's user)
//   --max-connections N    clients served at once (default 8)
//   --frame-deadline-ms MS a client's first frame, and every frame it starts, must arrive within this
// The core library it stands for is the fixed libcore.so beside the program; a caller's path is ignored.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <algorithm>
#include <csignal>

#include "fake_helper.h"

namespace {

QSet<QString> setOf(const QStringList &values) { return {values.begin(), values.end()}; }

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption socketDir("socket-dir", "Folder of the socket.", "dir");
    const QCommandLineOption service("service", "Service name.", "name", "com.brindwell.app.helper");
    const QCommandLineOption version("version", "Reported version.", "version", MIRROW_HELPER_VERSION);
    const QCommandLineOption build("build", "Reported build.", "build", MIRROW_HELPER_BUILD);
    const QCommandLineOption refuse("refuse-access", "Refuse access.");
    const QCommandLineOption silent("silent", "Never answer a method.", "name");
    const QCommandLineOption late("late", "Answer a method late.", "name=ms");
    const QCommandLineOption dropOn("drop-on", "Drop the connection on a method.", "name");
    const QCommandLineOption exitOn("exit-on", "Exit on a method.", "name");
    const QCommandLineOption closeOnAccept("close-on-accept", "Close every connection at once.");
    const QCommandLineOption log("log", "Call log file.", "file");
    const QCommandLineOption clientUid("client-uid", "The user served.", "uid", QString::number(::getuid()));
    const QCommandLineOption maxConnections("max-connections", "Clients served at once.", "count", "8");
    const QCommandLineOption frameDeadline("frame-deadline-ms", "Deadline of a frame.", "ms", "10000");
    parser.addOptions({socketDir, service, version, build, refuse, silent, late, dropOn, exitOn, closeOnAccept, log,
                       clientUid, maxConnections, frameDeadline});
    parser.process(application);
    if (!parser.isSet(socketDir)) {
        QTextStream(stderr) << "fake-helper: --socket-dir is required\n";
        return 2;
    }

    mirrow::fake::FakeHelperScript script;
    script.version = parser.value(version);
    script.build = parser.value(build);
    script.grantAccess = !parser.isSet(refuse);
    script.silent = setOf(parser.values(silent));
    script.dropOn = setOf(parser.values(dropOn));
    script.exitOn = setOf(parser.values(exitOn));
    script.closeOnAccept = parser.isSet(closeOnAccept);
    for (const QString &entry : parser.values(late)) {
        const QStringList parts = entry.split('=');
        if (parts.size() == 2)
            script.lateMs.insert(parts[0], parts[1].toInt());
    }

    mirrow::fake::FakeHelperLimits limits;
    bool uidOk = false;
    limits.servedUid = static_cast<uid_t>(parser.value(clientUid).toUInt(&uidOk));
    limits.maxConnections = std::max(1, parser.value(maxConnections).toInt());
    limits.frameDeadline = std::chrono::milliseconds(std::max(1, parser.value(frameDeadline).toInt()));
    limits.corePath = QDir(QCoreApplication::applicationDirPath()).filePath("libcore.so");
    if (!uidOk) {
        QTextStream(stderr) << "fake-helper: --client-uid needs a user id\n";
        return 2;
    }

    mirrow::fake::FakeHelperServer server(parser.value(socketDir), parser.value(service));
    server.setLimits(limits);
    server.setScript(script);
    if (parser.isSet(log))
        server.setLogFile(parser.value(log));
    server.onExit = [&server] {
        server.stop();
        QCoreApplication::exit(0);
    };
    QString error;
    if (!server.start(&error)) {
        QTextStream(stderr) << "fake-helper: " << error << "\n";
        return 1;
    }
    QTextStream(stdout) << "fake-helper: listening on " << server.socketPath() << Qt::endl;
    return application.exec();
}
