// Which roots the app's requests trust, in a process of its own (the roots a process has read stay read):
// a product start leaves the system's roots to the TLS library's look-up by need, a deployment with roots
// of its own lists every root; either way the same servers are accepted and refused.
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QSslCertificate>
#include <QTemporaryDir>

#include "api/tls/app_tls.h"
#include "core/deployment_settings.h"
#include "pipeline_fixture.h"

using namespace mirrow::app;
using namespace mirrow::test;
namespace fake = mirrow::fake;

namespace {

class TlsRootsTest : public PipelineTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        qputenv("MIRROW_SETTINGS", QDir(folder.path()).filePath(QStringLiteral("deployment.ini")).toUtf8());
        DeploymentSettings::reload();
        AppTls::reloadDeploymentRoots();
        PipelineTest::SetUp();
        ASSERT_GT(service.startTls(), 0);
        ASSERT_GT(stranger.startTls(), 0);
    }
    void TearDown() override
    {
        stranger.stop();
        PipelineTest::TearDown();
        qunsetenv("MIRROW_SETTINGS");
        DeploymentSettings::reload();
        AppTls::reloadDeploymentRoots();
    }

    // The deployment names the fake service's authority as a root of its own.
    void trustServiceAuthorityByDeployment()
    {
        const QDir dir(folder.path());
        QFile roots(dir.filePath(QStringLiteral("roots.pem")));
        ASSERT_TRUE(roots.open(QIODevice::WriteOnly));
        roots.write(QByteArray::fromStdString(service.testCaPem()));
        roots.close();
        {
            QSettings settings(dir.filePath(QStringLiteral("deployment.ini")), QSettings::IniFormat);
            settings.setValue(QStringLiteral("tls/extraRootsFile"), QStringLiteral("roots.pem"));
        }
        DeploymentSettings::reload();
        ASSERT_EQ(AppTls::reloadDeploymentRoots(), 1);
        // A deployment's roots hold from the program's start: a client of their own, with no connection
        // its requests made before.
        client = std::make_shared<ApiClient>();
        client->initFields();
    }

    bool accepted(const fake::FakeService &server)
    {
        useBase(qs(server.tlsBaseUrl()));
        const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"));
        if (envelope.isError()) {
            EXPECT_EQ(envelope.errorCode(), "9502") << compact(envelope.map()).constData();
        }
        return !envelope.isError();
    }

    QTemporaryDir folder;
    // A server under an authority nobody trusts.
    fake::FakeService stranger;
};

TEST_F(TlsRootsTest, AProductStartKeepsLookUpByNeedAndADeploymentsRootsAreListedWithTheSystems)
{
    // A product start: the carried root added, no deployment roots.
    ApiClient::trustExtraRootCertificate();
    const QSslCertificate carried = QSslCertificate::fromData(QByteArray(isrgRootX2Pem()), QSsl::Pem).first();
    EXPECT_FALSE(accepted(service));
    EXPECT_FALSE(accepted(stranger));
    EXPECT_EQ(stranger.calls().size(), 0u);
    const bool readForRequests = AppTls::systemRootsRead();
    // Only a system whose store lacks the carried root needs every root listed to add it.
    EXPECT_EQ(readForRequests, !QSslConfiguration::systemCaCertificates().contains(carried));
    EXPECT_TRUE(AppTls::isTrusted(carried));

    // A demo deployment trusts the fake service's authority; the stranger stays refused.
    trustServiceAuthorityByDeployment();
    EXPECT_TRUE(accepted(service));
    EXPECT_FALSE(accepted(stranger));
    EXPECT_EQ(stranger.calls().size(), 0u);
    EXPECT_TRUE(AppTls::systemRootsRead());
    const QSslConfiguration listed = AppTls::configuration();
    EXPECT_EQ(listed.peerVerifyMode(), QSslSocket::VerifyPeer);
    EXPECT_TRUE(listed.caCertificates().contains(carried));
    for (const QSslCertificate &root : QSslConfiguration::systemCaCertificates())
        EXPECT_TRUE(listed.caCertificates().contains(root)) << root.subjectDisplayName().toStdString();
    // Each root once, however often the system's store holds it.
    QSet<QByteArray> distinct;
    for (const QSslCertificate &root : listed.caCertificates())
        distinct.insert(root.toDer());
    EXPECT_EQ(distinct.size(), listed.caCertificates().size());
}

}  // namespace
