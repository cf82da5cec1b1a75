// TLS: verification stays on; only a root the app trusts makes a server acceptable.
#include <QFile>
#include <QSslCertificate>

#include "api/tls/app_tls.h"
#include "pipeline_fixture.h"

using namespace mirrow::app;
using namespace mirrow::test;
namespace fake = mirrow::fake;

namespace {

// Sends real requests through the client to the fake service's TLS port and checks when the
// handshake may succeed. The fixture starts TLS before it sets the base address, because that
// address comes from the running server. The two pipeline tests differ only in whether the
// service's own root was added first. The last test uses no server: it checks the carried ISRG
// root against the trusted roots and the system's copy.
class TlsPipelineTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        ASSERT_GT(service.startTls(), 0);
        useBase(qs(service.tlsBaseUrl()));
    }
};

TEST_F(TlsPipelineTest, AServerWhoseRootIsNotTrustedIsRefused)
{
    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"));
    EXPECT_EQ(envelope.errorCode(), "9502");
    // The handshake fails before the request is written, so the service has no call on record.
    EXPECT_EQ(service.calls().size(), 0u);
}

TEST_F(TlsPipelineTest, TrustingTheRootAcceptsTheServer)
{
    const auto roots = QSslCertificate::fromData(QByteArray::fromStdString(service.testCaPem()), QSsl::Pem);
    ASSERT_EQ(roots.size(), 1);
    EXPECT_TRUE(AppTls::addTrustedRoot(roots.first()));
    // The result says whether the root was new: true for the first call, false for the same
    // certificate again.
    EXPECT_FALSE(AppTls::addTrustedRoot(roots.first()));

    const ReplyEnvelope envelope = send(QStringLiteral("/api/v3/echo"));
    ASSERT_FALSE(envelope.isError()) << compact(envelope.map()).constData();
    EXPECT_EQ(lastCall().rejection, "");
}

TEST(ExtraRootCertificate, IsrgRootX2IsTrustedOnceAndMatchesTheSystemCopy)
{
    const auto carried = QSslCertificate::fromData(QByteArray(isrgRootX2Pem()), QSsl::Pem);
    ASSERT_EQ(carried.size(), 1);
    EXPECT_EQ(carried.first().subjectInfo(QSslCertificate::CommonName), QStringList{"ISRG Root X2"});
    ApiClient::trustExtraRootCertificate();
    EXPECT_NO_THROW(ApiClient::trustExtraRootCertificate());
    EXPECT_TRUE(AppTls::isTrusted(carried.first()));
    EXPECT_EQ(AppTls::configuration().peerVerifyMode(), QSslSocket::VerifyPeer);

    QFile system(QStringLiteral("/usr/share/ca-certificates/mozilla/ISRG_Root_X2.crt"));
    // Without the system file there is nothing to compare, so the test is skipped only after the
    // checks above have run.
    if (!system.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the system copy of ISRG Root X2 is not installed";
    const auto fromSystem = QSslCertificate::fromData(system.readAll(), QSsl::Pem);
    ASSERT_EQ(fromSystem.size(), 1);
    EXPECT_EQ(fromSystem.first(), carried.first());
}

}  // namespace
