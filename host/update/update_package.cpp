/*
 * Verifies an installer package against a publisher's RSA key while copying it into a private
 * folder, and hands out the copy's path only when every step succeeded. Staging loads the key,
 * reads the signature, opens the source, prepares the folder and clears old copies before it
 * writes. A missing key or signature is therefore refused before anything on disk changes. The
 * steps share one failure text, which stays empty only on success, so callers can judge the
 * outcome by it. Discarding is the counterpart for a copy that is no longer wanted.
 */
#include "update_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>
#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace mirrow::host {
namespace {

constexpr int kMinimumKeyBits = 2048;
constexpr qsizetype kChunkBytes = 1 << 16;
// Copies older than this are left over from earlier runs (the helper has long read them).
constexpr qint64 kStaleSeconds = 24 * 60 * 60;
const QString kSignatureSuffix = QStringLiteral(".sig");
const QString kStagedPrefix = QStringLiteral("installer-");
const QString kStagedSuffix = QStringLiteral(".pkg");

struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    bool close()
    {
        // Giving up the number first keeps the destructor from closing it again, when it may
        // already belong to another file. The result is reported because a write error can surface
        // as late as close; an already closed descriptor counts as success.
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

Key loadPublisherKey(const QString &file, QString *failure)
{
    if (file.isEmpty()) {
        *failure = QStringLiteral("No publisher key is configured");
        return {};
    }
    QFile pem(file);
    if (!pem.open(QIODevice::ReadOnly)) {
        *failure = QStringLiteral("The publisher key cannot be read");
        return {};
    }
    const QByteArray text = pem.readAll();
    // The memory BIO reads from the array without copying it, so the text must stay alive until
    // the key is parsed.
    BIO *bio = BIO_new_mem_buf(text.constData(), int(text.size()));
    Key key(bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr);
    BIO_free(bio);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA ||
        EVP_PKEY_get_bits(key.get()) < kMinimumKeyBits) {
        *failure = QStringLiteral("The publisher key is not an RSA key of at least 2048 bits");
        return {};
    }
    return key;
}

// The folder must be a real directory of this user that nobody else may write; one this user owns is
// closed down to the owner when it is not.
bool preparePrivateFolder(const QString &folder, QString *failure)
{
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        *failure = QStringLiteral("The update folder cannot be created");
        return false;
    }
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test. The mask 077 picks the group and other bits: mode 0755 leaves 055 and is changed to
    // 0700, while 0700 leaves 0 and needs no change.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)) {
        *failure = QStringLiteral("The update folder is not private to this user");
        return false;
    }
    return true;
}

void removeStaleCopies(const QString &folder)
{
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-kStaleSeconds);
    const QFileInfoList entries =
        QDir(folder).entryInfoList({kStagedPrefix + QStringLiteral("*") + kStagedSuffix}, QDir::Files | QDir::System);
    for (const QFileInfo &entry : entries) {
        // Recent copies stay, because another call may be staging one or the helper may still be
        // reading it.
        if (entry.lastModified().toUTC() < limit)
            QFile::remove(entry.absoluteFilePath());
    }
}

QByteArray readSignature(const QString &file, int expectedBytes, QString *failure)
{
    QFile signature(file);
    if (!signature.open(QIODevice::ReadOnly)) {
        *failure = QStringLiteral("The package has no signature");
        return {};
    }
    // Asking for one byte more than expected exposes a file that is too long. With a 2048-bit key
    // 256 bytes are expected: a 300-byte file yields 257 and is refused, as is one of 255.
    const QByteArray bytes = signature.read(expectedBytes + 1);
    if (bytes.size() != expectedBytes) {
        *failure = QStringLiteral("The package signature is malformed");
        return {};
    }
    return bytes;
}

Context startVerification(EVP_PKEY *key) {
    Context context(EVP_MD_CTX_new());
    // Belongs to the digest context, which frees it; it must not be freed separately.
    EVP_PKEY_CTX *keyContext = nullptr;
    // The padding settings must match how the package was signed. The salt length is taken from
    // the signature itself, so signers may choose different lengths.
    if (!context ||
        EVP_DigestVerifyInit(context.get(), &keyContext, EVP_sha256(), nullptr, key) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_AUTO) <= 0)
        return {};
    return context;
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        // A result of zero counts as failure too, since retrying without progress could loop
        // forever. A short write is no failure: if 40000 of 65536 bytes are taken, the next round
        // writes the remaining 25536.
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Copies `source` to `target` while feeding the verifier the very bytes written.
bool copyAndDigest(int source, int target, EVP_MD_CTX *context, QString *failure)
{
    QByteArray buffer(kChunkBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *failure = QStringLiteral("The package cannot be read");
            return false;
        }
        if (got == 0) break;
        total += got;
        // Both calls take the same buffer. Reading the source again for the digest could verify
        // bytes other than those written.
        if (!writeAll(target, buffer.constData(), got) ||
            EVP_DigestVerifyUpdate(context, buffer.constData(), size_t(got)) != 1) {
            *failure = QStringLiteral("The package cannot be copied for installation");
            return false;
        }
    }
    if (total == 0) {
        *failure = QStringLiteral("The package is empty");
        return false;
    }
    // Write errors that the system has held back show up here, before the copy is accepted.
    if (::fsync(target) != 0) {
        *failure = QStringLiteral("The package cannot be copied for installation");
        return false;
    }
    return true;
}

bool isInside(const QString &folder, const QString &path)
{
    // The file must lie directly in the folder and carry the staged prefix. A file in a subfolder,
    // or one with another name beside the copies, is not matched.
    const QFileInfo info(path);
    return !folder.isEmpty() && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(QDir(folder).absolutePath()) &&
           info.fileName().startsWith(kStagedPrefix);
}

}  // namespace

UpdatePackageSettings UpdatePackageSettings::forBundle(const QString &executableFolder)
{
    QString file = qEnvironmentVariable("MIRROW_SETTINGS");
    if (file.isEmpty())
        file = QDir::cleanPath(executableFolder + QStringLiteral("/../Resources/deployment.ini"));
    // Without a file name QSettings finds no values and the defaults below apply. The key's folder
    // still follows from the path that was looked for.
    const QSettings deployment(QFileInfo::exists(file) ? file : QString(), QSettings::IniFormat);
    const QDir settingsFolder = QFileInfo(file).absoluteDir();

    UpdatePackageSettings settings;
    const QString key = deployment.value(QStringLiteral("update/publisherKeyFile"), QStringLiteral("update-publisher.pem")).toString();
    // An empty setting stays empty so that loading the key refuses it; resolved against the
    // folder, it would name the folder itself. An absolute path is kept as it is.
    settings.publisherKeyFile = key.isEmpty() ? QString() : settingsFolder.absoluteFilePath(key);
    const QString applicationSupport = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                       QStringLiteral("/Quenlark/MirrowVPN/updates");
    settings.stagingFolder = deployment.value(QStringLiteral("update/stagingFolder"), applicationSupport).toString();
    return settings;
}

StagedPackage stageUpdatePackage(const UpdatePackageSettings &settings, const QString &source)
{
    StagedPackage staged;
    const Key key = loadPublisherKey(settings.publisherKeyFile, &staged.failure);
    if (!key) return staged;
    // An RSA signature is as long as the key's modulus, so the key must be loaded before the
    // signature's length can be checked.
    const QByteArray signature =
        readSignature(source + kSignatureSuffix, EVP_PKEY_get_size(key.get()), &staged.failure);
    if (signature.isEmpty()) return staged;

    Descriptor input(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    // The test runs on the open descriptor, so it describes the very file that is read afterwards,
    // even if the path is later pointed elsewhere.
    if (!input.valid() || ::fstat(input.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        staged.failure = QStringLiteral("The package cannot be read");
        return staged;
    }
    if (!preparePrivateFolder(settings.stagingFolder, &staged.failure))
        return staged;
    removeStaleCopies(settings.stagingFolder);

    const QString target = QDir(settings.stagingFolder)
                               .filePath(kStagedPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces) + kStagedSuffix);
    const QByteArray targetName = QFile::encodeName(target);
    // O_EXCL makes the call fail if the name already exists, so no earlier file is overwritten.
    // Mode 0600 keeps the unfinished copy to its owner.
    Descriptor output(::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!output.valid()) {
        staged.failure = QStringLiteral("The package cannot be copied for installation");
        return staged;
    }
    const Context verifier = startVerification(key.get());
    bool good = verifier && copyAndDigest(input.get(), output.get(), verifier.get(), &staged.failure);
    // Only 1 means a match; zero and negative results are both refusals. Skipped when copying
    // failed, so that the earlier failure text survives.
    if (good && EVP_DigestVerifyFinal(verifier.get(),
                                            reinterpret_cast<const unsigned char *>(signature.constData()),
                                            size_t(signature.size())) != 1) {
        staged.failure = QStringLiteral("The package signature does not match the publisher key");
        good = false;
    }
    // The checked copy is only ever read from here on.
    good = good && ::fchmod(output.get(), 0400) == 0 && output.close();
    if (!good) {
        // Setting up the verifier, changing the mode and closing the file leave no text of their
        // own. Without one here, ok() would report success with an empty path.
        if (staged.failure.isEmpty())
            staged.failure = QStringLiteral("The package cannot be copied for installation");
        ::unlink(targetName.constData());
        return staged;
    }
    // Set only now, so a refused package never carries a path.
    staged.path = target;
    return staged;
}

void discardStagedPackage(const UpdatePackageSettings &settings, const QString &path)
{
    // The check guards the removal against a path that did not come from staging, including the
    // empty one of a refused package.
    if (isInside(settings.stagingFolder, path))
        QFile::remove(path);
}

}  // namespace mirrow::host
