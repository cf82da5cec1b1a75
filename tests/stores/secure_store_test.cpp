/*
 * Checks that values written through the secure-storage helpers reach the platform encrypted and
 * come back unchanged. A fixture puts a fake platform under a store registered with the service
 * locator; the helpers go through that store, while the tests look at the raw text in the fake.
 * The stored format is checked by a second decryption built here on single AES blocks and by the
 * openssl command. Failures come from the fake or from overriding the storage key, which is
 * process-wide and has to be put back afterwards.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/deployment_settings.h"
#include "core/logs/app_log.h"
#include "core/secure/secure_store.h"
#include "core/secure/storage_key.h"
#include "core/secure/stored_text_cipher.h"
#include "core/service_locator.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

using namespace mirrow;

namespace {

const QString kService = QStringLiteral("vesk_app_config_service");

QByteArray testKey() { return QByteArray::fromBase64(test::kTestStorageKey); }

// One AES block of `key` over `block`, the building block of an independent counter mode.
QByteArray aesBlock(const QByteArray &key, const QByteArray &block)
{
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    // EVP_EncryptUpdate may write up to a block more than its input, so there is room for two
    // blocks and only the first is returned.
    QByteArray out(32, '\0');
    int written = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       nullptr);
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(out.data()), &written,
                      reinterpret_cast<const unsigned char *>(block.constData()), 16);
    EVP_CIPHER_CTX_free(context);
    return out.left(16);
}

// Decrypts the documented format without the app's code: the counter is the IV plus the block number,
// as one 128-bit big-endian number.
QByteArray decryptByHand(const QByteArray &key, const QString &stored)
{
    // Sixteen IV bytes take 24 base64 characters including the two padding signs, so the cipher
    // text starts at character 24 as a base64 text of its own.
    const QByteArray iv = QByteArray::fromBase64(stored.left(24).toLatin1());
    const QByteArray cipher = QByteArray::fromBase64(stored.mid(24).toLatin1());
    QByteArray plain;
    QByteArray counter = iv;
    for (qsizetype offset = 0; offset < cipher.size(); offset += 16) {
        // Counter mode encrypts the counter, not the data, and XORs the result over the cipher
        // text, so the same step encrypts and decrypts.
        const QByteArray stream = aesBlock(key, counter);
        for (qsizetype i = offset; i < std::min(offset + 16, cipher.size()); ++i)
            plain.append(char(cipher.at(i) ^ stream.at(i - offset)));
        // Adds one to the counter from its last byte leftwards. A byte that wraps to zero carries
        // into the one before it, so an ending of 00 ff becomes 01 00; the first byte that does
        // not wrap ends the loop.
        for (int i = 15; i >= 0; --i) {
            counter[i] = char(static_cast<unsigned char>(counter.at(i)) + 1);
            if (counter.at(i) != 0)
                break;
        }
    }
    return plain;
}

// The last byte tells how many bytes of padding to drop: five bytes of text are followed by eleven
// bytes of value 11. The input must not be empty, and the other pad bytes are not compared.
QByteArray withoutPkcs7(QByteArray bytes)
{
    const int pad = static_cast<unsigned char>(bytes.back());
    bytes.chop(pad);
    return bytes;
}

class SecureStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto &locator = app::ServiceLocator::instance();
        // The locator outlives the test, so a store registered by an earlier test may still be
        // there and has to be replaceable.
        locator.setAllowReassignment(true);
        locator.registerSingleton(store);
    }

    std::optional<QString> storedText(const QString &key) const { return platform.secureStorage->stored(kService, key); }

    test::FakePlatform platform;
    std::shared_ptr<app::SecureStore> store = std::make_shared<app::SecureStore>(kService);
};

// ---- round trips and the stored format -------------------------------------------------------------

TEST_F(SecureStoreTest, ValuesRoundTripAndAreNeverStoredInTheClear)
{
    // The mix covers multi-byte UTF-8, JSON, a text of many blocks, and one of exactly 16 bytes,
    // which padding extends by a whole further block to 32.
    const QString values[] = {QStringLiteral("plain"), QString::fromUtf8("中文 ✓ ünïcode"),
                              QStringLiteral("{\"token\":\"abc\",\"uid\":7}"), QString(1000, QChar('x')),
                              QStringLiteral("exactly sixteen!")};
    for (const QString &value : values) {
        ASSERT_TRUE(test::runTask(app::secureWrite("k", value)));
        const auto stored = storedText("k");
        ASSERT_TRUE(stored);
        EXPECT_FALSE(stored->contains(value.left(5)));
        EXPECT_EQ(QByteArray::fromBase64(stored->left(24).toLatin1()).size(), 16);
        EXPECT_EQ(test::runTask(app::secureRead("k")), value);
    }
}

TEST_F(SecureStoreTest, EachEncryptionDrawsAFreshIv)
{
    const QString first = app::encryptForStorage("same");
    const QString second = app::encryptForStorage("same");
    EXPECT_NE(first.left(24), second.left(24));
    EXPECT_NE(first, second);
    EXPECT_EQ(app::decryptStoredText(first), "same");
    EXPECT_EQ(app::decryptStoredText(second), "same");
}

// A start writes back values it read or wrote before: the back-end must see the very text it holds, or
// the vault is sealed and synced again for nothing. A changed value is encrypted afresh.
TEST_F(SecureStoreTest, AValueWrittenAgainAsItStandsKeepsItsStoredForm)
{
    ASSERT_TRUE(test::runTask(app::secureWrite("k", QString("same"))));
    const QString first = *storedText("k");
    ASSERT_TRUE(test::runTask(app::secureWrite("k", QString("same"))));
    EXPECT_EQ(*storedText("k"), first) << "written again as it stands";

    // Another instance (the next run) that read the value first.
    auto nextRun = std::make_shared<app::SecureStore>(kService);
    EXPECT_EQ(test::runTask(nextRun->read("k")), QString("same"));
    ASSERT_TRUE(test::runTask(nextRun->write("k", QString("same"))));
    EXPECT_EQ(*storedText("k"), first) << "read, then written as it stands";

    ASSERT_TRUE(test::runTask(nextRun->write("k", QString("changed"))));
    const QString changed = *storedText("k");
    EXPECT_NE(changed.left(24), first.left(24)) << "a changed value draws a fresh IV";
    EXPECT_EQ(test::runTask(app::secureRead("k")), QString("changed"));

    // The removal must also end what the instance knows about the old text. If the next write of
    // the same value were taken for unchanged, the key would stay absent and the read would give
    // nullopt.
    ASSERT_TRUE(test::runTask(nextRun->write("k", std::nullopt)));
    ASSERT_TRUE(test::runTask(nextRun->write("k", QString("changed"))));
    EXPECT_EQ(test::runTask(app::secureRead("k")), QString("changed")) << "written again after a removal";
}

TEST_F(SecureStoreTest, EmptyTextIsOneBlockOfPadding)
{
    ASSERT_TRUE(test::runTask(app::secureWrite("k", QString(""))));
    const QString stored = *storedText("k");
    // PKCS#7 adds at least one byte, so even no text gives a full block: 16 bytes, or 24 base64
    // characters after the 24 of the IV.
    EXPECT_EQ(stored.size(), 24 + 24);
    EXPECT_EQ(decryptByHand(testKey(), stored), QByteArray(16, char(16)));
    EXPECT_EQ(test::runTask(app::secureRead("k")), QString(""));
}

TEST_F(SecureStoreTest, CounterCarriesAcrossAllSixteenBytes)
{
    // The low 64 bits of the IV are all ones: the second block's counter carries into the high half.
    const QByteArray iv = QByteArray(8, '\x00') + QByteArray(8, '\xff');
    // These 48 bytes fill three blocks and the padding adds a fourth. A counter of only 64 bits
    // would go back to zero without touching the high half, and the blocks after the first would
    // come out wrong.
    const QString text = QStringLiteral("a text that spans three counter blocks, at least");
    const QString stored = app::encryptWithKey(testKey(), iv, text);
    EXPECT_EQ(withoutPkcs7(decryptByHand(testKey(), stored)), text.toUtf8());
    EXPECT_EQ(app::decryptWithKey(testKey(), stored), text);
}

TEST_F(SecureStoreTest, StoredTextDecryptsOutsideTheAppWithTheDocumentedFormat)
{
    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (openssl.isEmpty())
        GTEST_SKIP() << "no openssl command on this machine";
    const QString text = QString::fromUtf8("session {\"token\":\"t-1\"} – über 32 Bytes lang, wirklich");
    ASSERT_TRUE(test::runTask(app::secureWrite("user", text)));
    const QString stored = *storedText("user");

    QProcess process;
    // The enc command takes key and IV as hex and, given both, derives nothing from a password.
    // With -nopad the pad bytes stay in the output, so the test strips them itself.
    process.start(openssl, {"enc", "-d", "-aes-256-ctr", "-nopad", "-K", QString::fromLatin1(testKey().toHex()), "-iv",
                            QString::fromLatin1(QByteArray::fromBase64(stored.left(24).toLatin1()).toHex())});
    ASSERT_TRUE(process.waitForStarted());
    process.write(QByteArray::fromBase64(stored.mid(24).toLatin1()));
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished());
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QByteArray padded = process.readAllStandardOutput();
    EXPECT_EQ(padded.size() % 16, 0);
    EXPECT_EQ(withoutPkcs7(padded), text.toUtf8());
}

struct UndecryptableCase {
    const char *name;
    QString stored;
};

TEST_F(SecureStoreTest, TextsThatDoNotDecryptGiveEmpty)
{
    const QByteArray iv(16, '\x11');
    // Padded to 16 bytes, hello becomes 48 characters: 24 for the IV and 24 for its single block.
    // The cuts below leave 20, 24 and 44 of them; the last keeps 15 cipher bytes, which is no
    // whole block.
    const QString good = app::encryptWithKey(testKey(), iv, QStringLiteral("hello"));
    // A wrong key yields noise rather than an error, which the padding has to give away. Noise
    // ends in valid padding about once in 256 times, so key and IV are fixed to make each run come
    // out the same.
    const QByteArray otherKey(32, '\x42');
    const UndecryptableCase cases[] = {
        {"earlier plain JSON", QStringLiteral("{\"a\":1,\"b\":\"a longer earlier value\"}")},
        {"too short", good.left(20)},
        {"IV only", good.left(24)},
        {"cut cipher text", good.left(good.size() - 4)},
        {"other key", app::encryptWithKey(otherKey, iv, QStringLiteral("hello"))},
        {"not base64", good.left(24) + QStringLiteral("!!!!not-base64!!!!!!!!")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app::decryptStoredText(c.stored), "") << c.name;
    EXPECT_EQ(app::decryptStoredText(good), "hello");
    EXPECT_EQ(app::decryptStoredText(good, QStringLiteral("ISO10126")), "") << "an unknown padding name";
    // A null padding name turns the removal off: the result is hello followed by eleven characters
    // of value 11, so only the first five are compared.
    EXPECT_EQ(app::decryptStoredText(good, QString()).left(5), "hello") << "no padding: the pad bytes stay";
}

TEST_F(SecureStoreTest, EarlierFormatReadsAsEmptyTextAndAsNoJson)
{
    // Put straight into the fake, because secureWrite would encrypt it. The key exists but its
    // text does not decrypt, so the plain read gives empty text instead of nullopt, and empty text
    // is no JSON.
    platform.secureStorage->items.insert({kService, "serverConfig"}, QStringLiteral("{\"api_version\":\"2\"}"));
    EXPECT_EQ(test::runTask(app::secureRead("serverConfig")), QString(""));
    EXPECT_FALSE(test::runTask(app::secureReadJson("serverConfig")));
}

TEST_F(SecureStoreTest, ReadJsonDecodesAnyJsonValue)
{
    struct Case {
        const char *plain;
        std::optional<QJsonValue> expected;
    };
    // Bare numbers and strings count as JSON here, not only objects and arrays. The text 1,2 must
    // still be refused: a decoder that wraps its input in brackets to admit bare values would find
    // a valid array of two.
    const Case cases[] = {
        {R"({"a":1})", QJsonObject{{"a", 1}}},
        {R"(["h1","h2"])", QJsonArray{"h1", "h2"}},
        {"42", QJsonValue(42)},
        {R"("text")", QJsonValue("text")},
        {"{broken", std::nullopt},
        {"1,2", std::nullopt},
        {"plain words", std::nullopt},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(test::runTask(app::secureWrite("k", QString::fromUtf8(c.plain))));
        EXPECT_EQ(test::runTask(app::secureReadJson("k")), c.expected) << c.plain;
    }
    EXPECT_FALSE(test::runTask(app::secureReadJson("absent")));
}

// ---- writes, deletion and the retries --------------------------------------------------------------

TEST_F(SecureStoreTest, WritingNoneDeletesTheKey)
{
    ASSERT_TRUE(test::runTask(app::secureWrite("k", QString("v"))));
    EXPECT_TRUE(test::runTask(app::secureWrite("k", std::nullopt)));
    EXPECT_FALSE(storedText("k"));
    EXPECT_FALSE(test::runTask(app::secureRead("k")));
    EXPECT_TRUE(test::runTask(app::secureWrite("never-stored", std::nullopt)));
}

TEST_F(SecureStoreTest, AFailingPlatformIsTriedSixTimesThenGivesUp)
{
    auto &fake = *platform.secureStorage;
    // A negative count makes the fake fail until it is reset; a positive one is used up by that
    // many failing calls. The call counters include failed attempts.
    fake.failures = -1;
    EXPECT_FALSE(test::runTask(app::secureWrite("k", QString("v"))));
    EXPECT_EQ(fake.writes, 6);
    EXPECT_EQ(fake.removes, 0) << "nothing is deleted on the way";
    EXPECT_FALSE(test::runTask(app::secureRead("k")));
    EXPECT_EQ(fake.reads, 6);
    // The third argument is the number of retries, five by default, so 0 still makes one attempt
    // and the running count goes from 6 to 7.
    EXPECT_FALSE(test::runTask(app::secureWrite("k", QString("v"), 0)));
    EXPECT_EQ(fake.writes, 7) << "no retries asked: one attempt";
}

TEST_F(SecureStoreTest, APlatformThatRecoversWithinTheRetriesStoresTheValue)
{
    auto &fake = *platform.secureStorage;
    fake.failures = 3;
    EXPECT_TRUE(test::runTask(app::secureWrite("k", QString("v"))));
    EXPECT_EQ(fake.writes, 4);
    // Five failures are the most the default retries can outlast: the sixth read is the last one
    // allowed, and it succeeds.
    fake.failures = 5;
    EXPECT_EQ(test::runTask(app::secureRead("k")), QString("v"));
    EXPECT_EQ(fake.reads, 6);
}

TEST_F(SecureStoreTest, AFailedWriteKeepsTheOldValue)
{
    ASSERT_TRUE(test::runTask(app::secureWrite("user", QString("old session"))));
    platform.secureStorage->failures = -1;
    EXPECT_FALSE(test::runTask(app::secureWrite("user", QString("new session"))));
    platform.secureStorage->failures = 0;
    EXPECT_EQ(test::runTask(app::secureRead("user")), QString("old session"));
}

TEST_F(SecureStoreTest, AValueThatCannotBeEncryptedIsReportedAndTheOldOneStays)
{
    ASSERT_TRUE(test::runTask(app::secureWrite("user", QString("old session"))));
    // Encryption comes before the platform call, so a missing key must leave the write counter
    // untouched and the old item in place.
    const int writesBefore = platform.secureStorage->writes;
    app::overrideAppStorageKey(QString());  // no key: nothing can be encrypted
    EXPECT_FALSE(test::runTask(app::secureWrite("user", QString("new session"))));
    EXPECT_EQ(platform.secureStorage->writes, writesBefore);
    EXPECT_EQ(platform.secureStorage->removes, 0);
    app::overrideAppStorageKey(QString::fromLatin1(test::kTestStorageKey));
    EXPECT_EQ(test::runTask(app::secureRead("user")), QString("old session"));
}

TEST_F(SecureStoreTest, AGivenInstanceIsUsedInsteadOfTheLocatorsOne)
{
    auto other = std::make_shared<app::SecureStore>(QStringLiteral("other_app_config_service"));
    ASSERT_TRUE(test::runTask(app::secureWrite("k", QString("v"), 5, other)));
    EXPECT_TRUE(platform.secureStorage->stored("other_app_config_service", "k"));
    EXPECT_FALSE(storedText("k"));
    EXPECT_EQ(test::runTask(other->read("k")), QString("v"));
    EXPECT_FALSE(test::runTask(app::secureRead("k")));
}

TEST_F(SecureStoreTest, WithoutARegisteredStoreNothingRaises)
{
    app::ServiceLocator::instance().reset();
    EXPECT_FALSE(test::runTask(app::secureWrite("k", QString("v"))));
    EXPECT_FALSE(test::runTask(app::secureRead("k")));
    EXPECT_EQ(platform.secureStorage->writes, 0);
}

TEST_F(SecureStoreTest, TheAppInstanceCarriesItsOptions)
{
    EXPECT_EQ(store->options().accessibility, platform::SecureAccessibility::FirstUnlockThisDeviceOnly);
    EXPECT_FALSE(store->options().synchronizable);
    EXPECT_EQ(app::secureServiceName(QStringLiteral("vesk")), kService);
    const auto defaults = app::SecureStore::withPlatformDefaults();
    EXPECT_EQ(defaults->serviceName(), platform::SecureStorageOptions::kDefaultService);
    EXPECT_EQ(defaults->options().accessibility, platform::SecureAccessibility::WhenUnlocked);
}

TEST_F(SecureStoreTest, SaveUserSecurelyStoresTheRecordUnderUser)
{
    app::saveUserSecurely(QJsonObject{{"uid", 7}, {"token", "t-1"}});
    // The save returns nothing to wait for, so the test polls the back-end until the record
    // appears.
    ASSERT_TRUE(test::spinUntil([&] { return storedText("user").has_value(); }));
    EXPECT_EQ(test::runTask(app::secureReadJson("user")), QJsonValue(QJsonObject{{"uid", 7}, {"token", "t-1"}}));
}

TEST_F(SecureStoreTest, NoSecureValueReachesALogLine)
{
    // A Qt message handler is a plain function pointer, so the lambda cannot capture and the list
    // has to be static; it is cleared in case the test runs again.
    static QStringList captured;
    captured.clear();
    app::AppLog::open(platform.supportDir.path());
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        captured.append(text);
    });
    const QString secret = QStringLiteral("pw-0f7c-SECRET");
    platform.secureStorage->failures = -1;
    test::runTask(app::secureWrite("password", secret));
    test::runTask(app::secureRead("password"));
    platform.secureStorage->failures = 0;
    app::overrideAppStorageKey(QString());
    test::runTask(app::secureWrite("password", secret));
    app::overrideAppStorageKey(QString::fromLatin1(test::kTestStorageKey));
    qInstallMessageHandler(previous);
    QFile logFile(platform.supportDir.filePath("logs.txt"));
    if (logFile.open(QIODevice::ReadOnly))
        captured.append(QString::fromUtf8(logFile.readAll()));
    for (const QString &line : captured) {
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String(test::kTestStorageKey))) << line.toStdString();
    }
}

// ---- the key ---------------------------------------------------------------------------------------

class StorageKeyTest : public ::testing::Test {
protected:
    // The variable goes first, since reload depends on it; then the test key returns as an
    // override, which the SecureStoreTest cases rely on.
    void TearDown() override
    {
        qunsetenv("MIRROW_SETTINGS");
        app::DeploymentSettings::reload();
        app::overrideAppStorageKey(QString::fromLatin1(test::kTestStorageKey));
    }

    // Writes the content as the deployment file, points the environment at it and loads it. The
    // override is dropped with nullopt because one that is set wins over the settings; an empty
    // string would instead mean having no key.
    void useSettings(const QByteArray &content)
    {
        QFile file(dir.filePath("deployment.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        qputenv("MIRROW_SETTINGS", file.fileName().toLocal8Bit());
        app::DeploymentSettings::reload();
        app::overrideAppStorageKey(std::nullopt);
    }

    QTemporaryDir dir;
};

TEST_F(StorageKeyTest, ComesFromTheDeploymentSettings)
{
    useSettings(QByteArray("[secure]\nappStorageKey=") + test::kTestStorageKey + "\n");
    EXPECT_EQ(app::appStorageKey(), testKey());
}

TEST_F(StorageKeyTest, AMissingOrMalformedKeyDisablesEncryption)
{
    // The cases are no key at all, a key of eight base64 characters, which hold at most six bytes
    // instead of the 32 that AES-256 needs, and a text that is not base64.
    for (const QByteArray &content : {QByteArray("[secure]\n"), QByteArray("[secure]\nappStorageKey=c2hvcnQ=\n"),
                                      QByteArray("[secure]\nappStorageKey=not base64 at all\n")}) {
        useSettings(content);
        EXPECT_TRUE(app::appStorageKey().isEmpty()) << content.toStdString();
        EXPECT_EQ(app::encryptForStorage(QStringLiteral("x")), "");
    }
}

TEST_F(StorageKeyTest, TheBundleCarriesAWorkingKey)
{
    // Takes the settings file from the bundle instead of one made by the test, and checks only the
    // key's length and a round trip, so no expectation contains the key.
    qputenv("MIRROW_SETTINGS", MIRROW_BUNDLE_DIR "/Contents/Resources/deployment.ini");
    app::DeploymentSettings::reload();
    app::overrideAppStorageKey(std::nullopt);
    ASSERT_EQ(app::appStorageKey().size(), 32);
    EXPECT_EQ(app::decryptStoredText(app::encryptForStorage(QStringLiteral("round trip"))), "round trip");
}

}  // namespace
