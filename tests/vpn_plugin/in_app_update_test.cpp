// The update channel against the fake helper: arguments, the signature check that comes before the helper
// is contacted, the private copy the helper installs from, the helper's answers and the 40 s limit.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>

#include "plugin_fixture.h"
#include "update/in_app_update.h"

using namespace mirrow;
using namespace mirrow::test;
using namespace std::chrono_literals;

namespace {

// An RSA publisher key made for the test, with its public half in a PEM file.
class PublisherKey {
public:
    // The key belongs to this object and is freed in the destructor. A 2048-bit RSA key makes
    // signatures of 256 bytes, a length the truncated-signature case relies on being more than
    // 100.
    PublisherKey() : m_key(EVP_RSA_gen(2048)) {}
    ~PublisherKey() { EVP_PKEY_free(m_key); }
    // A copy would hold the same pointer, and the second destructor would free the key again.
    PublisherKey(const PublisherKey &) = delete;
    PublisherKey &operator=(const PublisherKey &) = delete;

    // Writes the public half through an in-memory BIO, so that Qt does the file work. Returns
    // false when the file cannot be opened or takes fewer bytes than the PEM text has.
    bool writePublic(const QString &file) const
    {
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, m_key);
        char *data = nullptr;
        // This yields a pointer into the BIO's own buffer, not a copy, so the BIO may be freed
        // only after the write below.
        const long size = BIO_get_mem_data(bio, &data);
        QFile out(file);
        const bool ok = out.open(QIODevice::WriteOnly) && out.write(data, size) == size;
        BIO_free(bio);
        return ok;
    }

    // RSA-PSS over SHA-256, as the publisher signs packages.
    QByteArray sign(const QByteArray &message) const
    {
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        EVP_PKEY_CTX *keyContext = nullptr;
        // The init call creates the key context, which belongs to the digest context and is freed
        // with it. The padding and salt options must be set between this call and the signing,
        // because they are set on that key context.
        EVP_DigestSignInit(context, &keyContext, EVP_sha256(), nullptr, m_key);
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING);
        // The salt is as long as the digest, 32 bytes for SHA-256.
        EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_DIGEST);
        size_t size = 0;
        // With a null buffer this only asks for the largest signature size, 256 bytes for this
        // key. The second call fills the buffer and sets the size to the length really written, to
        // which the result is cut.
        EVP_DigestSign(context, nullptr, &size, reinterpret_cast<const unsigned char *>(message.constData()),
                       size_t(message.size()));
        QByteArray signature(qsizetype(size), '\0');
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature.left(qsizetype(size));
    }

private:
    EVP_PKEY *m_key;
};

// The key is made on first use and then shared by the whole test process, since generating RSA
// keys is slow. SetUp writes the public half of this same key, so what it signs matches the
// plug-in's key file.
const PublisherKey &publisher()
{
    static const PublisherKey key;
    return key;
}
// A second key whose public half is written to no file. Its signatures are well formed but do not
// match the publisher's key.
const PublisherKey &stranger()
{
    static const PublisherKey key;
    return key;
}

const QByteArray kPackage = QByteArray("xar!") + QByteArray(200000, 'p');

// The plug-in is made only by the first call of update(), so a test can change the settings, the
// helper's script or the installer before that. The public methods exist for the table's lambdas,
// which stand outside the class and cannot reach its protected members.
class UpdateChannel : public ::testing::Test {
public:
    // For the cases of a table.
    QString writeFor(const QByteArray &bytes, std::optional<QByteArray> signature) { return writePackage(bytes, signature); }
    // Both setters must be called before the first update(), which hands the settings to the
    // plug-in's constructor.
    void setKeyFile(const QString &file) { packages.publisherKeyFile = file; }
    void setStaging(const QString &folder) { packages.stagingFolder = folder; }
    QString pathOf(const QString &name) const { return world.path(name); }

protected:
    // Members are constructed in the order of their declaration, so world has to stay declared
    // before helper for its socket folder to exist here.
    UpdateChannel() : helper(world.socketFolder()) {}

    void SetUp() override
    {
        world.markInstalled();
        ASSERT_TRUE(helper.start());
        ASSERT_TRUE(publisher().writePublic(world.path("publisher.pem")));
        packages.publisherKeyFile = world.path("publisher.pem");
        packages.stagingFolder = world.path("staging/updates");
    }
    void TearDown() override
    {
        // Replies still under way arrive while the plug-in exists. Only then is it destroyed.
        VpnPluginFixture::settle();
        plugin.reset();
    }

    host::InAppUpdate &update()
    {
        if (!plugin)
            plugin = std::make_unique<host::InAppUpdate>(host::ZPQXPC("1.2.0", "12", world.settings(), installer),
                                                         packages, clock);
        return *plugin;
    }

    // Writes a package and, unless told otherwise, its signature beside it.
    QString writePackage(const QByteArray &bytes, std::optional<QByteArray> signature)
    {
        // The path is the same for each call, so a later call replaces the earlier package and its
        // signature.
        const QString path = world.path("download/mirrow_mac.pkg");
        QDir().mkpath(world.path("download"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // Without this, a call with no signature would leave the one from an earlier call beside
        // the new bytes.
        QFile::remove(path + ".sig");
        if (signature) {
            QFile sig(path + ".sig");
            EXPECT_TRUE(sig.open(QIODevice::WriteOnly));
            sig.write(*signature);
        }
        return path;
    }
    QString signedPackage() { return writePackage(kPackage, publisher().sign(kPackage)); }

    // Returns at once with a log that may still be empty. A test waits on it unless it expects the
    // answer within the call itself.
    std::shared_ptr<AnswerLog> install(const QVariant &arguments)
    {
        auto log = std::make_shared<AnswerLog>();
        update().handleMethodCall({"inAppUpdate", arguments}, log);
        return log;
    }
    // A QString matches this overload exactly and gets wrapped in a map. A bare text reaches the
    // plug-in as the argument only inside a QVariant, as in the AText case.
    std::shared_ptr<AnswerLog> install(const QString &path) { return install(QVariantMap{{"installerPath", path}}); }

    QStringList stagedFiles() const { return QDir(packages.stagingFolder).entryList(QDir::Files); }
    // Returns a copy of the first install request the helper received, or nothing while none has
    // arrived. The method runs on calls the helper thread records, so tests poll it.
    std::optional<fake::FakeHelperCall> updateCall() const
    {
        for (const auto &c : helper.server().calls())
            if (c.method == "inAppUpdateWithPath")
                return c;
        return std::nullopt;
    }

    HelperWorld world;
    FakeHelperThread helper;
    host::UpdatePackageSettings packages;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedInstaller> installer = std::make_shared<ScriptedInstaller>();
    std::unique_ptr<host::InAppUpdate> plugin;
};

struct ArgumentCase {
    const char *name;
    QVariant arguments;
};

class UpdateArguments : public UpdateChannel, public ::testing::WithParamInterface<ArgumentCase> {};

// The answer is read without waiting, so the refusal has to be given inside handleMethodCall,
// before any connection is made.
TEST_P(UpdateArguments, ThatAreNotAMapOfTextsWithThePathAreRefused)
{
    auto log = install(GetParam().arguments);
    EXPECT_EQ(log->answers(), QStringList{"error:INVALID_ARGUMENT:Invalid arguments"});
    EXPECT_FALSE(update().xpcConnection());
}

// One value that is not a text spoils the whole map: AnotherValueIsANumber has a usable path and
// is still refused. NoPath holds only texts but lacks the key.
INSTANTIATE_TEST_SUITE_P(
    Shapes, UpdateArguments,
    ::testing::Values(ArgumentCase{"Nothing", QVariant()}, ArgumentCase{"AText", QVariant("/tmp/a.pkg")},
                      ArgumentCase{"PathIsANumber", QVariantMap{{"installerPath", 42}}},
                      ArgumentCase{"AnotherValueIsANumber", QVariantMap{{"installerPath", "/tmp/a.pkg"}, {"n", 1}}},
                      ArgumentCase{"NoPath", QVariantMap{{"path", "/tmp/a.pkg"}}}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(UpdateChannel, OtherMethodsAreNotImplemented)
{
    auto log = std::make_shared<AnswerLog>();
    update().handleMethodCall({"checkUpdate", QVariantMap{}}, log);
    EXPECT_EQ(log->answers(), QStringList{"notImplemented"});
}

// The preparation runs in the test body, after SetUp, because it needs a live fixture. It returns
// the path to install.
struct RefusalCase {
    const char *name;
    std::function<QString(UpdateChannel &)> prepare;
};

class UpdateRefusals : public UpdateChannel, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UpdateRefusals, HappenBeforeTheHelperOrItsConnectionIsTouched)
{
    const QString path = GetParam().prepare(*this);
    auto log = install(path);
    ASSERT_TRUE(log->wait());
    EXPECT_EQ(log->answers(), QStringList{"error:INSTALL_FAILED:Installer failed"});
    EXPECT_FALSE(log->details().toString().isEmpty()) << "the details say why";
    // Goes well beyond the 40 s limit: a time-out left running after the refusal would add a
    // second answer.
    clock->advance(60s);
    VpnPluginFixture::settle();
    EXPECT_EQ(log->answers().size(), 1);
    EXPECT_FALSE(update().xpcConnection());
    EXPECT_EQ(helper.server().connectionsAccepted(), 0);
    EXPECT_EQ(installer->calls, 0);
    EXPECT_TRUE(stagedFiles().isEmpty()) << "a refused copy is removed";
}

// Each case breaks one thing. ChangedAfterSigning has 200005 bytes under a signature for 200004,
// and TruncatedSignature keeps 100 of 256 bytes. EmptyPackage carries a correct signature over no
// bytes, so a mismatch cannot be what refuses it.
INSTANTIATE_TEST_SUITE_P(
    Packages, UpdateRefusals,
    ::testing::Values(
        RefusalCase{"NoSignature", [](UpdateChannel &fixture) { return fixture.writeFor(kPackage, std::nullopt); }},
        RefusalCase{"SignedByAnotherKey",
                    [](UpdateChannel &fixture) { return fixture.writeFor(kPackage, stranger().sign(kPackage)); }},
        RefusalCase{"ChangedAfterSigning",
                    [](UpdateChannel &fixture) { return fixture.writeFor(kPackage + "x", publisher().sign(kPackage)); }},
        RefusalCase{"TruncatedSignature",
                    [](UpdateChannel &fixture) { return fixture.writeFor(kPackage, publisher().sign(kPackage).left(100)); }},
        RefusalCase{"EmptyPackage", [](UpdateChannel &fixture) { return fixture.writeFor({}, publisher().sign({})); }},
        RefusalCase{"MissingPackage", [](UpdateChannel &fixture) { return fixture.pathOf("download/none.pkg"); }},
        RefusalCase{"NoPublisherKey",
                    [](UpdateChannel &fixture) {
                        fixture.setKeyFile({});
                        return fixture.writeFor(kPackage, publisher().sign(kPackage));
                    }},
        RefusalCase{"StagingFolderIsALink",
                    [](UpdateChannel &fixture) {
                        // The link leads to a real folder and the package is correctly signed, so
                        // only the link can cause the refusal. stagedFiles() looks through the
                        // link and would find a copy left behind it.
                        QDir().mkpath(fixture.pathOf("elsewhere"));
                        QFile::link(fixture.pathOf("elsewhere"), fixture.pathOf("linked"));
                        fixture.setStaging(fixture.pathOf("linked"));
                        return fixture.writeFor(kPackage, publisher().sign(kPackage));
                    }}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(UpdateChannel, TheHelperInstallsAPrivateCheckedCopyThatCannotBeSwapped)
{
    const QString original = signedPackage();
    // The helper takes the request but keeps its reply back, so the staged copy can be examined
    // while the call is still open.
    helper.server().editScript([](auto &s) { s.held = {"inAppUpdateWithPath"}; });
    auto log = install(original);
    ASSERT_TRUE(spinUntil([&] { return updateCall().has_value(); }));

    const auto sent = *updateCall();
    const QString staged = sent.args.at(0).toString();
    EXPECT_NE(staged, original);
    EXPECT_EQ(QFileInfo(staged).absolutePath(), QDir(packages.stagingFolder).absolutePath());
    EXPECT_EQ(sent.args.at(1).toInt(), int(QCoreApplication::applicationPid()));

    // Whatever happens to the download now, the helper reads the bytes that were checked.
    writePackage("evil", std::nullopt);
    QFile copy(staged);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), kPackage);
    // The mask keeps only the permission bits and drops the file type. The folder must be open to
    // its owner alone (0700), and the copy readable by the owner and writable by nobody (0400).
    struct stat folder {};
    struct stat file {};
    ASSERT_EQ(::stat(QFile::encodeName(packages.stagingFolder).constData(), &folder), 0);
    ASSERT_EQ(::stat(QFile::encodeName(staged).constData(), &file), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0400u);

    helper.releaseHeld();
    ASSERT_TRUE(log->wait());
    EXPECT_EQ(log->answers(), QStringList{"null"});
    // The limit passes after the answer, which shows that the time-out no longer fires.
    clock->advance(40s);
    EXPECT_EQ(log->answers().size(), 1);
}

// Both calls name the same download, so two files can remain only if each copy gets its own name.
// They also show that copies stay in place after a success, whereas a helper error removes them.
TEST_F(UpdateChannel, TwoCallsGetCopiesOfTheirOwn)
{
    const QString original = signedPackage();
    auto first = install(original);
    auto second = install(original);
    ASSERT_TRUE(first->wait());
    ASSERT_TRUE(second->wait());
    EXPECT_EQ(first->answers(), QStringList{"null"});
    EXPECT_EQ(second->answers(), QStringList{"null"});
    EXPECT_EQ(stagedFiles().size(), 2);
    EXPECT_EQ(helper.server().connectionsAccepted(), 1) << "the connection is shared";
}

// The message is the same as for a refused package. Only the details carry the helper's own text.
TEST_F(UpdateChannel, AHelperErrorIsAnInstallFailureWithItsDescriptionAndNoTimeoutFollows)
{
    helper.server().editScript([](auto &s) { s.updateError = "package rejected by installer"; });
    auto log = install(signedPackage());
    ASSERT_TRUE(log->wait());
    EXPECT_EQ(log->answers(), QStringList{"error:INSTALL_FAILED:Installer failed"});
    EXPECT_EQ(log->details().toString(), "package rejected by installer");
    clock->advance(41s);
    EXPECT_EQ(log->answers().size(), 1);
    EXPECT_TRUE(stagedFiles().isEmpty());
}

TEST_F(UpdateChannel, ASilentHelperTimesOutAfterFortySeconds)
{
    helper.server().editScript([](auto &s) { s.silent = {"inAppUpdateWithPath"}; });
    auto log = install(signedPackage());
    ASSERT_TRUE(spinUntil([&] { return updateCall().has_value(); }));
    // At 39.999 s there is no answer yet, and one more millisecond brings it. It is read without
    // waiting because the time-out fires within advance().
    clock->advance(40s - 1ms);
    EXPECT_FALSE(log->answered());
    clock->advance(1ms);
    EXPECT_EQ(log->answers(), QStringList{"error:TIMEOUT:Installer operation timed out"});
}

TEST_F(UpdateChannel, AFailedHelperInstallationIsAConnectionError)
{
    QFile::remove(world.installedHelper());
    // The package itself is valid, so the call gets as far as the installer. The refused consent
    // must then also remove the staged copy.
    installer->failure = host::platform::HelperInstallFailure{host::platform::HelperInstallFailure::Stage::Consent, {}};
    auto log = install(signedPackage());
    ASSERT_TRUE(log->wait());
    EXPECT_EQ(log->answers(), QStringList{"error:XPC_CONNECTION_ERROR:Helper installation error. Unable to get a "
                                          "valid loading authorization reference to load Helper daemon"});
    EXPECT_EQ(installer->calls, 1);
    EXPECT_FALSE(update().xpcConnection());
    EXPECT_TRUE(stagedFiles().isEmpty());
}

// The scripted installer writes the missing file and reports success. The fake helper has been
// listening since SetUp, so the connection then works.
TEST_F(UpdateChannel, AMissingHelperIsInstalledFirst)
{
    QFile::remove(world.installedHelper());
    auto log = install(signedPackage());
    ASSERT_TRUE(log->wait());
    EXPECT_EQ(log->answers(), QStringList{"null"});
    EXPECT_EQ(installer->calls, 1);
}

}  // namespace
