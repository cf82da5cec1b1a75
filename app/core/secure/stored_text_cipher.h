#pragma once

#include <QByteArray>
#include <QString>

namespace mirrow::app {

// The stored form of a secure value: base64 of a fresh 16-byte IV (24 characters) immediately followed
// by base64 of the cipher text, which is the UTF-8 text padded with PKCS#7 and encrypted with AES-256 in
// counter mode (the IV is the first counter block, counted up as one 128-bit big-endian number).

// The stored form of `plain` under `appStorageKey`; "" on any error (no key, no random source).
QString encryptForStorage(const QString &plain);

// Undoes encryptForStorage; `padding` is "PKCS7" or "" (none). "" on any error: a text that is not in
// the stored form, a wrong key, bad padding or bytes that are not UTF-8.
QString decryptStoredText(const QString &stored, const QString &padding = QStringLiteral("PKCS7"));

// The same under a given key and IV, for the published host lists and for checks of the format.
QString encryptWithKey(const QByteArray &key, const QByteArray &iv, const QString &plain);
QString decryptWithKey(const QByteArray &key, const QString &stored, const QString &padding = QStringLiteral("PKCS7"));

}  // namespace mirrow::app
