#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// The real MirrowVPN binary, started as a user would, on the offscreen platform.
namespace {

QString hostBinary() { return QStringLiteral(MIRROW_BUNDLE_DIR "/Contents/MacOS/MirrowVPN"); }

QProcessEnvironment isolatedEnvironment(const QTemporaryDir &home)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    return env;
}

TEST(HostProcess, UninstallDriverEndsAtOnceWithoutStarting)
{
    QTemporaryDir home;
    QProcess host;
    host.setProcessEnvironment(isolatedEnvironment(home));
    host.start(hostBinary(), {"--uninstallDriver"});
    ASSERT_TRUE(host.waitForFinished(10000));
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(home.filePath("data/Quenlark/MirrowVPN/logs.txt")))
        << "no bootstrap may run before the process ends";
}

TEST(HostProcess, StartsTheAppAndRunsTheBootstrapToTheEnd)
{
    QTemporaryDir home;
    QProcess host;
    host.setProcessEnvironment(isolatedEnvironment(home));
    host.start(hostBinary(), {});
    ASSERT_TRUE(host.waitForStarted(5000));

    const QString log = home.filePath("data/Quenlark/MirrowVPN/logs.txt");
    QString content;
    for (int i = 0; i < 100 && !content.contains("r()e"); ++i) {
        host.waitForFinished(100);
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            content = QString::fromUtf8(file.readAll());
    }
    host.kill();
    host.waitForFinished(5000);
    EXPECT_TRUE(content.contains("r()e")) << content.toStdString() << host.readAllStandardError().toStdString();
}

}  // namespace
