#include "host/host_program.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "support/loopback_deployment.h"
#include "support/stand_in_helper.h"

namespace {

// The fake helper lies beside the other tools; the product's bundle carries none.
QString helperBinary() { return QStringLiteral(MIRROW_TOOLS_DIR "/fake-helper"); }

void ownerOnly(const QString &folder)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

namespace mirrow::test {

// The program in a bundle of the test's own, whose stand-in file names the test's helper folders: the
// build's bundle with its executables copied (a program finds its bundle where its executable really lies)
// and everything else linked.
QString hostBinary(const QTemporaryDir &home)
{
    const QDir build(QStringLiteral(MIRROW_BUNDLE_DIR "/Contents"));
    const QString contents = home.filePath("bundle/Contents");
    const QString program = contents + "/MacOS/MirrowVPN";
    if (QFile::exists(program))
        return program;
    QDir().mkpath(contents);
    for (const QString &entry : build.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry == "MacOS" || entry == "Resources") {
            QDir().mkpath(contents + "/" + entry);
            const QDir folder(build.filePath(entry));
            for (const QFileInfo &file : folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString to = contents + "/" + entry + "/" + file.fileName();
                const bool copied = file.isExecutable() && file.isFile() && !file.fileName().endsWith(".so")
                                        ? QFile::copy(file.filePath(), to)
                                        : QFile::link(file.filePath(), to);
                EXPECT_TRUE(copied) << to.toStdString();
            }
        } else {
            EXPECT_TRUE(QFile::link(build.filePath(entry), contents + "/" + entry)) << entry.toStdString();
        }
    }
    EXPECT_TRUE(mirrow::test::writeStandInHelper(contents, {home.filePath("helper-run"), {}, home.filePath("helper-install")}));
    return program;
}

// Reads what a process printed until `text` shows up or the limit passes.
bool waitForOutput(QProcess &process, QByteArray &output, const QByteArray &text, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!output.contains(text) && clock.elapsed() < limitMs) {
        process.waitForReadyRead(100);
        output += process.readAll();
    }
    return output.contains(text);
}

QProcessEnvironment isolatedEnvironment(const QTemporaryDir &home)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    // The service is one nobody answers on this machine's loopback: nothing leaves it, not even a name
    // lookup of the service's hosts.
    env.insert("MIRROW_FAKE_SERVICE_URL", QStringLiteral("http://%1").arg(mirrow::test::kNobodyOnLoopback));
    // So are the public-address services, which a start from scratch asks.
    if (mirrow::test::writeLoopbackDeployment(QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/Resources/deployment.ini"),
                                              home.filePath("deployment.ini")))
        env.insert("MIRROW_SETTINGS", home.filePath("deployment.ini"));
    else
        ADD_FAILURE() << "no deployment settings for the test's start";
    // Each test has its own runtime folder, so no program of another test (or of the user) answers there.
    ownerOnly(home.filePath("run"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    // The helper of these tests runs as the user, from folders of the test.
    ownerOnly(home.filePath("helper-run"));
    ownerOnly(home.filePath("helper-install"));
    // Installed already: the start-up reaches an installed helper, and never installs one itself.
    QFile installed(home.filePath("helper-install/com.brindwell.app.helper"));
    if (installed.open(QIODevice::WriteOnly))
        installed.write("installed");
    return env;
}

QStringList helperCalls(const QTemporaryDir &home)
{
    QStringList methods;
    QFile log(home.filePath("helper-calls.jsonl"));
    if (log.open(QIODevice::ReadOnly))
        for (const QByteArray &line : log.readAll().split('\n'))
            if (!line.isEmpty())
                methods.append(QJsonDocument::fromJson(line).object().value("method").toString());
    return methods;
}

RunningProgram::RunningProgram(const QStringList &helperArguments)
{
    helper.start(helperBinary(), QStringList{"--socket-dir", home.filePath("helper-run"), "--log",
                                             home.filePath("helper-calls.jsonl")} +
                                     helperArguments);
    host.setProcessEnvironment(isolatedEnvironment(home));
    host.setProcessChannelMode(QProcess::MergedChannels);
}

RunningProgram::~RunningProgram()
{
    for (QProcess *process : {&host, &helper}) {
        process->kill();
        process->waitForFinished(5000);
    }
}

bool RunningProgram::start()
{
    // The program looks for the helper once at its start: the helper listens before that.
    QByteArray helperOutput;
    if (!helper.waitForStarted(5000) || !waitForOutput(helper, helperOutput, "listening on"))
        return false;
    host.start(hostBinary(home), {});
    if (!host.waitForStarted(5000))
        return false;
    for (int i = 0; i < 200 && !helperCalls(home).contains("access"); ++i) {
        host.waitForReadyRead(100);
        output += host.readAll();
    }
    return helperCalls(home).contains("access");
}

LoopbackService::LoopbackService(const QTemporaryDir &home)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(MIRROW_TOOLS_DIR "/fake-service"),
                  {"--port", "0", "--public-ip-ca", home.filePath("public-ip-ca.pem")});
    QByteArray output;
    if (!process.waitForStarted(5000) || !waitForOutput(process, output, "public address STUN on"))
        return;
    while (!output.endsWith('\n') && process.waitForReadyRead(1000))
        output += process.readAll();
    QByteArray base, stun;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("fake-service listening on "))
            url = QString::fromUtf8(line.mid(26).trimmed());
        if (const qsizetype at = line.indexOf("public address services on "); at >= 0)
            base = line.mid(at + 27).trimmed();
        if (const qsizetype at = line.indexOf("public address STUN on "); at >= 0)
            stun = line.mid(at + 23).trimmed();
    }
    settings = home.filePath("deployment.ini");
    QFile file(settings);
    if (url.isEmpty() || base.isEmpty() || stun.isEmpty() || !file.open(QIODevice::WriteOnly))
        return;
    file.write("[publicIp]\necho_url=" + base + "/echo\ncountry_url=" + base + "\nsummary_url=" + base +
               "/json\nstun_servers=" + stun + "\n[tls]\nextraRootsFile=" +
               home.filePath("public-ip-ca.pem").toUtf8() + "\n");
}

LoopbackService::~LoopbackService()
{
    process.kill();
    process.waitForFinished(5000);
}

bool LoopbackService::ready() const { return !url.isEmpty() && QFile::exists(settings); }

}  // namespace mirrow::test
