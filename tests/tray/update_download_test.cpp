// The installer download against the fake service, and the host's signature check on what it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/i18n/locale_model.h"
#include "fake_service.h"
#include "host/update/update_package.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "ui/shell/update_download_dialog.h"
#include "update_endpoints.h"
#include "vpn/update/update_download.h"

using namespace mirrow;
using namespace std::chrono_literals;

namespace {

// A publisher key pair made for this run.
struct TestPublisherKey {
    // Makes the private key first and then derives the public half from that file, so the first
    // process must have finished before the second starts. If openssl is absent or fails,
    // privatePem stays empty, and that is what the fixture tests before it skips.
    TestPublisherKey()
    {
        const QString openssl = QStandardPaths::findExecutable("openssl");
        if (openssl.isEmpty() || !dir.isValid())
            return;
        QProcess make;
        make.start(openssl, {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                             dir.filePath("key.pem")});
        make.waitForFinished(60000);
        QProcess pub;
        pub.start(openssl, {"pkey", "-in", dir.filePath("key.pem"), "-pubout", "-out", dir.filePath("pub.pem")});
        pub.waitForFinished(60000);
        QFile key(dir.filePath("key.pem"));
        if (key.open(QIODevice::ReadOnly))
            privatePem = key.readAll().toStdString();
    }
    QString publicKeyFile() const { return dir.filePath("pub.pem"); }

    // Both key files live in this folder, which is deleted with the object; the path from
    // publicKeyFile() is good for just as long.
    QTemporaryDir dir;
    std::string privatePem;
};

// The key is made on first use and then shared by the tests of this process, since generating RSA
// keys for each one would be slow.
const TestPublisherKey &publisherKey()
{
    static TestPublisherKey key;
    return key;
}

class UpdateDownloadTest : public ::testing::Test {
protected:
    // Wires the two sides to one key pair: the service signs with the private half and the host's
    // settings name the public half, so a package from here can pass the real signature check. The
    // scenario and the endpoints are set before the service starts to answer.
    void SetUp() override
    {
        if (publisherKey().privatePem.empty())
            GTEST_SKIP() << "openssl could not make a test key";
        test::runTask(app::LocaleModel::instance().loadBuiltInTranslations("en"));
        fake::UpdateScenario scenario;
        // Large enough to arrive over many reads.
        scenario.package = std::string(300 * 1024, 'p');
        scenario.publisherKeyPem = publisherKey().privatePem;
        state->set(scenario);
        fake::addUpdateEndpoints(service, state);
        ASSERT_GT(service.start(), 0);
        settings.publisherKeyFile = publisherKey().publicKeyFile();
        settings.stagingFolder = staging.filePath("updates");
    }
    void TearDown() override
    {
        service.stop();
        // The install call is global and may hold a lambda that refers to this fixture, so it is
        // cleared before the fixture is destroyed.
        app::setInstallCall({});
    }
    QString url(const char *path) const { return QString::fromStdString(service.baseUrl()) + path; }

    // The host's own check of what the app downloaded: the reply the update channel would give.
    app::InstallCall hostCheck()
    {
        // Runs the host's real staging on the path that the app put into the arguments. A refusal
        // becomes an error reply that carries the host's reason. An accepted package is discarded
        // at once, because nothing is installed here.
        return [this](const QString &, const QVariant &arguments) -> QCoro::Task<engine::MethodResult> {
            const QString path = arguments.toMap().value("installerPath").toString();
            const host::StagedPackage staged = host::stageUpdatePackage(settings, path);
            if (!staged.ok())
                co_return engine::MethodResult::error("refused", staged.failure);
            host::discardStagedPackage(settings, staged.path);
            co_return engine::MethodResult::success();
        };
    }

    test::FakePlatform platform;
    fake::FakeService service;
    std::shared_ptr<fake::UpdateEndpointState> state = std::make_shared<fake::UpdateEndpointState>();
    QTemporaryDir staging;
    host::UpdatePackageSettings settings;
};

TEST_F(UpdateDownloadTest, StreamsThePackageWithoutALengthAndFetchesItsSignature)
{
    QList<std::pair<qint64, qint64>> reports;
    const app::DownloadedInstaller installer = test::runTask(
        app::downloadInstaller(url("/update/mirrow.pkg"), [&](qint64 received, qint64 total) { reports.append({received, total}); }),
        30s);
    QFile package(installer.path);
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    EXPECT_EQ(package.readAll().toStdString(), state->scenario().package);
    EXPECT_TRUE(installer.path.startsWith(QDir::tempPath()));
    EXPECT_GT(QFileInfo(installer.signaturePath()).size(), 0);
    // In the shared temporary folder, both are the user's only.
    for (const QString &file : {installer.path, installer.signaturePath()}) {
        // The mask drops the file type bits from the mode; what remains must be exactly 0600, read
        // and write for the owner alone.
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file.toStdString();
    }
    ASSERT_FALSE(reports.isEmpty());
    for (const auto &[received, total] : reports)
        EXPECT_EQ(total, -1) << "the server sent no length";

    // Two downloads never share a file.
    const app::DownloadedInstaller second = test::runTask(app::downloadInstaller(url("/update/mirrow.pkg"), {}), 30s);
    EXPECT_NE(second.path, installer.path);
    for (const auto &path : {installer.path, second.path}) {
        // A successful download leaves its files to the caller, so the test deletes the package
        // and the ".sig" beside it.
        QFile::remove(path);
        QFile::remove(path + ".sig");
    }
}

TEST_F(UpdateDownloadTest, APackageLargerThanTheCapIsRefusedAndRemoved)
{
    app::InstallerLimits limits;
    // The package is 300 * 1024 = 307200 bytes, so the cap is passed early in the transfer. The
    // server announces no length, so the excess can only be noticed by counting what arrives.
    limits.maxPackageBytes = 1024;
    // A temporary folder of this case alone, so downloads of other cases running beside it do not count.
    QTemporaryDir own;
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", own.path().toUtf8());
    // Looks into the temporary folder anew on each call, and so follows the TMPDIR set just above.
    const auto leftovers = [] { return QDir::temp().entryList({"mirrow-update-*"}).size(); };
    const auto before = leftovers();
    try {
        test::runTask(app::downloadInstaller(url("/update/mirrow.pkg"), {}, limits), 30s);
        FAIL() << "an oversized package was accepted";
    } catch (const app::UpdateFailure &failure) {
        EXPECT_EQ(failure.key(), "update_ota_download_error");
    }
    EXPECT_LE(leftovers(), before) << "the partial package and its signature file are removed";
    qputenv("TMPDIR", previous);
}

TEST_F(UpdateDownloadTest, AMissingSignatureFailsWithTheInstallKey)
{
    fake::UpdateScenario unsigned_ = state->scenario();
    // Without a key the service has nothing to sign with, while the package itself is still
    // served. The failure therefore carries the install key and not the download key of the
    // oversized case.
    unsigned_.publisherKeyPem.clear();
    state->set(unsigned_);
    try {
        test::runTask(app::downloadInstaller(url("/update/mirrow.pkg"), {}), 30s);
        FAIL() << "a package without signature was accepted";
    } catch (const app::UpdateFailure &failure) {
        EXPECT_EQ(failure.key(), "update_ota_install_error");
    }
}

TEST_F(UpdateDownloadTest, TheAppsDownloadAndTheHostsCheckAgree)
{
    const auto good = test::runTask(app::downloadInstaller(url("/update/mirrow.pkg"), {}), 30s);
    // The bad package downloads without an error: the app only fetches the signature, and it is
    // the host's staging below that judges it.
    const auto bad = test::runTask(app::downloadInstaller(url("/update/mirrow-bad.pkg"), {}), 30s);
    const host::StagedPackage accepted = host::stageUpdatePackage(settings, good.path);
    EXPECT_TRUE(accepted.ok()) << accepted.failure.toStdString();
    const host::StagedPackage refused = host::stageUpdatePackage(settings, bad.path);
    EXPECT_FALSE(refused.ok());
    host::discardStagedPackage(settings, accepted.path);
    for (const auto &path : {good.path, bad.path}) {
        QFile::remove(path);
        QFile::remove(path + ".sig");
    }
}

TEST_F(UpdateDownloadTest, TheDialogShowsARefusedSignatureWithTheInstallKey)
{
    // With the real check behind the install call, the failure reaches the dialog as the host's
    // error reply, after a download that went through.
    app::setInstallCall(hostCheck());
    QStringList opened;
    app::UpdateDownloadDialog dialog("New version", url("/update/mirrow-bad.pkg"));
    dialog.resize(360, 420);
    dialog.show();
    auto *message = dialog.findChild<QLabel *>("updateMessage");
    auto *dismiss = dialog.findChild<QPushButton *>("updateDismiss");
    auto *web = dialog.findChild<QPushButton *>("updateWebDownload");
    // The children are found by object name, and a missing one gives null, so all three are
    // asserted before they are used.
    ASSERT_TRUE(message && dismiss && web);
    EXPECT_FALSE(web->isVisible()) << "the web page is offered only after the page delay or a failure";
    ASSERT_TRUE(test::spinUntil([&] { return dialog.download().failed(); }, 30s));
    EXPECT_EQ(dialog.download().messageKey(), QString("update_ota_install_error"));
    EXPECT_EQ(message->text(), app::translate("update_ota_install_error"));
    EXPECT_TRUE(dismiss->isVisible());
    EXPECT_TRUE(web->isVisible());
    test::saveScreenshot(&dialog, QStringLiteral("update_download_failed"));

    bool closed = false;
    QObject::connect(&dialog, &app::UpdateDownloadDialog::closeRequested, [&] { closed = true; });
    // The click is observed through closeRequested: the dialog asks to be closed, and whoever
    // holds it acts on that.
    dismiss->click();
    EXPECT_TRUE(closed);
}

TEST_F(UpdateDownloadTest, AGoodPackageFillsTheRingAndGoesToTheHost)
{
    QStringList installed;
    // Wraps the host's check to note the method name on the way; the check itself is kept by value
    // inside the lambda.
    app::setInstallCall([&, check = hostCheck()](const QString &method, const QVariant &arguments) {
        installed << method;
        return check(method, arguments);
    });
    app::UpdateDownload download(url("/update/mirrow.pkg"));
    download.start();
    ASSERT_TRUE(test::spinUntil([&] { return !installed.isEmpty(); }, 30s));
    // The list is filled before the check has replied, so this gives the reply time to come back
    // and a wrong second call time to show.
    test::spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(installed, QStringList{"inAppUpdate"});
    EXPECT_FALSE(download.failed());
    EXPECT_EQ(download.percent(), 0) << "without a length the ring stays at 0 % until the install";
    // The timer behind the web page offer goes on after the hand-over to the host.
    EXPECT_TRUE(download.pageTimerRunning());
}

}  // namespace
