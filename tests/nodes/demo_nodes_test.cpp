// The demo's nodes against the app: the fake service's demo wiring, the deployment's extra roots that trust
// its authority, and the node store choosing a node through real node tests over TLS.
#include <QDir>
#include <QWidget>

#include "demo_nodes.h"
#include "nodes_fixture.h"
#include "support/case_names.h"
#include "support/fake_node_tunnel.h"
#include "test_ca.h"
#include "vpn/node_test/node_test.h"
#include "vpn/nodes/nodes_store.h"
#include "vpn/region_test/region_test.h"
#include "vpn/region_test/region_test_presenter.h"

namespace mirrow::test {
namespace {

using namespace std::chrono_literals;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QSslCertificate certificateOf(const std::string &pem)
{
    return QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem).value(0);
}

// What the settings name and what the file holds; the two authorities' certificates are at hand.
struct RootsCase {
    const char *name;
    std::function<QString(const QDir &folder, const QByteArray &first, const QByteArray &second)> arrange;
    qsizetype trusted;  // 0: neither, 1: the first, 2: both
};

class DeploymentRootsTest : public ::testing::TestWithParam<RootsCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        qputenv("MIRROW_SETTINGS", QDir(folder.path()).filePath(QStringLiteral("deployment.ini")).toUtf8());
        app::DeploymentSettings::reload();
    }

    void TearDown() override
    {
        qunsetenv("MIRROW_SETTINGS");
        app::DeploymentSettings::reload();
        app::AppTls::reloadDeploymentRoots();
    }

    QTemporaryDir folder;
    fake::TestCertificateAuthority first;
    fake::TestCertificateAuthority second;
};

TEST_P(DeploymentRootsTest, TrustsTheNamedRootsAndIgnoresABadFile)
{
    const QDir dir(folder.path());
    const QString named = GetParam().arrange(dir, QByteArray::fromStdString(first.caCertificatePem()),
                                             QByteArray::fromStdString(second.caCertificatePem()));
    {
        QSettings settings(dir.filePath(QStringLiteral("deployment.ini")), QSettings::IniFormat);
        if (!named.isNull())
            settings.setValue(QStringLiteral("tls/extraRootsFile"), named);
    }
    app::DeploymentSettings::reload();

    EXPECT_EQ(app::AppTls::reloadDeploymentRoots(), GetParam().trusted);
    EXPECT_EQ(app::AppTls::isTrusted(certificateOf(first.caCertificatePem())), GetParam().trusted >= 1);
    EXPECT_EQ(app::AppTls::isTrusted(certificateOf(second.caCertificatePem())), GetParam().trusted >= 2);
    EXPECT_EQ(app::AppTls::configuration().peerVerifyMode(), QSslSocket::VerifyPeer);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DeploymentRootsTest,
    ::testing::Values(
        RootsCase{"no setting", [](const QDir &, const QByteArray &, const QByteArray &) { return QString(); }, 0},
        RootsCase{"relative to the settings file",
                  [](const QDir &dir, const QByteArray &pem, const QByteArray &) {
                      dir.mkdir(QStringLiteral("roots"));
                      writeFile(dir.filePath(QStringLiteral("roots/ca.pem")), pem);
                      return QStringLiteral("roots/ca.pem");
                  },
                  1},
        RootsCase{"absolute path with two roots",
                  [](const QDir &dir, const QByteArray &pem, const QByteArray &other) {
                      writeFile(dir.filePath(QStringLiteral("both.pem")), pem + other);
                      return dir.filePath(QStringLiteral("both.pem"));
                  },
                  2},
        RootsCase{"missing file", [](const QDir &, const QByteArray &, const QByteArray &) { return QStringLiteral("absent.pem"); }, 0},
        RootsCase{"a folder", [](const QDir &, const QByteArray &, const QByteArray &) { return QStringLiteral("."); }, 0},
        RootsCase{"not PEM",
                  [](const QDir &dir, const QByteArray &, const QByteArray &) {
                      writeFile(dir.filePath(QStringLiteral("junk.pem")), "-----BEGIN CERTIFICATE-----\nnot base64\n");
                      return QStringLiteral("junk.pem");
                  },
                  0},
        // A good root behind padding past the cap: the file is refused as a whole, not read in part.
        RootsCase{"larger than the cap",
                  [](const QDir &dir, const QByteArray &pem, const QByteArray &) {
                      const QByteArray padding(app::AppTls::kMaxDeploymentRootsBytes, '\n');
                      writeFile(dir.filePath(QStringLiteral("big.pem")), pem + padding);
                      return QStringLiteral("big.pem");
                  },
                  0}),
    [](const auto &testCase) { return testsupport::caseName(testCase.param.name); });

// The region test's overlay and dialogs, recorded; the overlay closes when the run dismisses it.
class QuietPresenter final : public app::RegionTestPresenter {
public:
    class Overlay final : public app::RegionTestOverlay {
    public:
        mirrow::AsyncResult<bool> closed() const override { return result; }
        void dismiss() override { result.resolve(false); }
        mirrow::AsyncResult<bool> result;
    };

    mirrow::AsyncResult<app::RegionRefusedChoice> showRegionRefused(QWidget *, const app::RegionRefusedDialog &) override
    {
        ++refusals;
        mirrow::AsyncResult<app::RegionRefusedChoice> none;
        none.resolve(app::RegionRefusedChoice::None);
        return none;
    }
    void openRefusedChoice(QWidget *, app::RegionRefusedChoice, const QVariantMap &) override {}
    std::shared_ptr<app::RegionTestOverlay> showProgress(QWidget *, const QString &, const QString &) override
    {
        return std::make_shared<Overlay>();
    }
    void showNoServer(QWidget *, const QString &) override { ++noServer; }

    int refusals = 0;
    int noServer = 0;
};

// The fake service as the demo starts it, the app with the demo's setting: the node list, the region
// names and a region test that chooses a node after real node tests.
class DemoNodesTest : public NodesFixture {
protected:
    void SetUp() override
    {
        NodesFixture::SetUp();
        demo = fake::startDemoNodes(*catalogueState);
        ASSERT_TRUE(demo);
        ASSERT_TRUE(writeFile(settingsDir.filePath(QStringLiteral("node-ca.pem")),
                              QByteArray::fromStdString(demo->caCertificatePem())));
        app::setNodeTestDeadline(5s);
    }

    void TearDown() override
    {
        store.reset();
        app::setNodeTestDeadline(std::nullopt);
        NodesFixture::TearDown();
        app::AppTls::reloadDeploymentRoots();
    }

    // The app as it starts in the demo: settings read, node list fetched (which fetches the region names).
    void startApp(std::map<QString, QString> settings)
    {
        writeSettings(settings);
        app::AppTls::reloadDeploymentRoots();
        store = std::make_unique<app::NodesStore>(tunnel.dependencies(*presenter));
        runTask([](const app::NodesStore *s) -> QCoro::Task<> { co_await s->selectionRestored(); }(store.get()));
        runTask(store->refreshNodes(true));
    }

    // Silent: the guest trial's own pick, which keeps a node already chosen; else the user's tap on the nodes page.
    enum class Run { Silent, Interactive };
    QString chooseIn(const char *region, Run run)
    {
        const QList<app::Node> nodes = store->enabledNodes().value("free").value(region);
        runTask(app::testRegion(*store, QStringLiteral("free"), QString::fromLatin1(region), nodes, &context,
                                run == Run::Silent),
                60s);
        const auto chosen = store->selectedNode();
        return chosen ? chosen->id.value_or(QString()) : QString();
    }

    std::unique_ptr<fake::DemoNodes> demo;
    std::shared_ptr<QuietPresenter> presenter = std::make_shared<QuietPresenter>();
    // Down throughout: the demo moves no tunnel.
    FakeNodeTunnel tunnel;
    std::unique_ptr<app::NodesStore> store;
    QWidget context;
};

TEST_F(DemoNodesTest, TheTrustedDemoNodesAreListedNamedAndChosen)
{
    startApp({{QStringLiteral("tls/extraRootsFile"), QStringLiteral("node-ca.pem")}});

    const auto &enabled = store->enabledNodes();
    EXPECT_EQ(enabled.value("free").keys(), (QStringList{"jp_tokyo", "us"}));
    EXPECT_EQ(enabled.value("vip").keys(), QStringList{"jp_tokyo"});
    ASSERT_EQ(enabled.value("free").value("jp_tokyo").size(), 1);
    const app::Node tokyo = enabled.value("free").value("jp_tokyo").first();
    EXPECT_EQ(tokyo.host, "localhost");
    EXPECT_EQ(tokyo.port, QString::number(demo->servers().front()->port()));
    ASSERT_TRUE(spinUntil([&] { return !store->regionNames().isEmpty(); }));
    const QHash<QString, QString> names = store->regionNames().begin().value();
    EXPECT_EQ(names.value("jp_tokyo"), "Tokyo");
    EXPECT_EQ(names.value("us"), "United States");

    EXPECT_EQ(chooseIn("jp_tokyo", Run::Silent), "1");
    ASSERT_TRUE(store->selection());
    EXPECT_EQ(store->selection()->region, "jp_tokyo");
    const std::vector<std::string> asked = demo->servers().front()->requests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().rfind("GET /system/state?t=localhost", 0), 0u) << asked.front();

    EXPECT_EQ(chooseIn("us", Run::Interactive), "3");
    EXPECT_EQ(store->selection()->region, "us");
    EXPECT_EQ(presenter->noServer, 0);
    EXPECT_EQ(presenter->refusals, 0);
}

// The demo's authority is trusted only through the setting: without it the handshake fails, no request is
// sent, nothing is chosen and the user is told the region has no server.
TEST_F(DemoNodesTest, WithoutTheSettingNoDemoNodePassesItsTest)
{
    startApp({});
    EXPECT_EQ(chooseIn("jp_tokyo", Run::Interactive), "");
    EXPECT_TRUE(spinUntil([&] { return presenter->noServer == 1; }));
    EXPECT_GE(demo->servers().front()->connections(), 1);
    EXPECT_TRUE(demo->servers().front()->requests().empty());
}

}  // namespace
}  // namespace mirrow::test
