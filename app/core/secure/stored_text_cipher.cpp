/*
 * Turns text into its stored form and back. Encryption takes the text through UTF-8, padding and
 * counter mode, then puts the encoded IV in front; decryption splits at the fixed IV length and
 * undoes these steps in reverse, giving up with an empty string at the first one that fails. The
 * storage variants only fetch the key, and for encryption a random IV, before handing over to the
 * keyed ones.
 */
#include "stored_text_cipher.h"

#include <QStringDecoder>
#include <optional>

#include "crypto/aes_modes.h"
#include "crypto/secure_random.h"
#include "storage_key.h"

namespace mirrow::app {
namespace {

constexpr int kBlock = engine::kAesBlockBytes;
constexpr int kIvTextLength = 24;  // base64 of 16 bytes, with "=" padding
const QString kPkcs7 = QStringLiteral("PKCS7");

using engine::aes256Ctr;

// A length already on a block boundary gains a whole block, so there is always a pad byte to read
// back: 5 bytes get 11 bytes of value 11, and 16 bytes get 16 of value 16.
QByteArray pkcs7Pad(QByteArray bytes)
{
    const int pad = kBlock - int(bytes.size() % kBlock);
    bytes.append(pad, char(pad));
    return bytes;
}

std::optional<QByteArray> pkcs7Unpad(QByteArray bytes)
{
    if (bytes.isEmpty() || bytes.size() % kBlock != 0)
        return std::nullopt;
    const int pad = static_cast<unsigned char>(bytes.back());
    if (pad < 1 || pad > kBlock)
        return std::nullopt;
    for (qsizetype i = bytes.size() - pad; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes.at(i)) != pad)
            return std::nullopt;
    bytes.chop(pad);
    return bytes;
}

std::optional<QByteArray> strictBase64(const QString &text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace

QString encryptWithKey(const QByteArray &key, const QByteArray &iv, const QString &plain)
{
    const auto cipher = aes256Ctr(key, iv, pkcs7Pad(plain.toUtf8()));
    if (!cipher)
        return {};
    return QString::fromLatin1(iv.toBase64() + cipher->toBase64());
}

QString decryptWithKey(const QByteArray &key, const QString &stored, const QString &padding)
{
    const bool padded = padding == kPkcs7;
    if ((!padded && !padding.isEmpty()) || stored.size() < kIvTextLength)
        return {};
    // The IV's encoding ends in "=" padding, which strict decoding refuses in mid-text, so the two
    // parts must be decoded apart.
    const auto iv = strictBase64(stored.left(kIvTextLength));
    const auto cipher = strictBase64(stored.mid(kIvTextLength));
    if (!iv || iv->size() != kBlock || !cipher)
        return {};
    auto plain = aes256Ctr(key, *iv, *cipher);
    if (plain && padded)
        plain = pkcs7Unpad(*plain);
    if (!plain)
        return {};
    return strictUtf8(*plain).value_or(QString());
}

QString encryptForStorage(const QString &plain)
{
    const QByteArray key = appStorageKey();
    if (key.isEmpty())
        return {};
    const std::optional<QByteArray> iv = engine::secureRandomBytes(kBlock);
    if (!iv)
        return {};
    return encryptWithKey(key, *iv, plain);
}

QString decryptStoredText(const QString &stored, const QString &padding)
{
    const QByteArray key = appStorageKey();
    if (key.isEmpty())
        return {};
    return decryptWithKey(key, stored, padding);
}

}  // namespace mirrow::app
