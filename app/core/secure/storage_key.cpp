/*
 * Resolves the storage key once and caches it, together with an optional override, in one
 * process-wide state guarded by a mutex. A lookup decodes whichever text applies; setting or
 * clearing the override drops the cached key, so the next lookup decodes afresh.
 */
#include "storage_key.h"

#include <QDebug>
#include <QMutex>

#include "core/deployment_settings.h"

namespace mirrow::app {
namespace {

constexpr int kStorageKeyBytes = 32;

struct KeyState {
    QMutex mutex;
    std::optional<QString> override;
    // None means not looked up yet; an empty array means looked up and unusable, so a bad setting
    // is neither decoded nor warned about again until the override is next set or cleared.
    std::optional<QByteArray> key;
};

KeyState &state()
{
    static KeyState keyState;
    return keyState;
}

QByteArray decodeKey(const QString &base64)
{
    auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kStorageKeyBytes)
        return {};
    return decoded.decoded;
}

}  // namespace

QByteArray appStorageKey()
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    if (!s.key) {
        const QString text =
            s.override ? *s.override : DeploymentSettings::text(QString::fromLatin1(kAppStorageKeySetting));
        s.key = decodeKey(text);
        // Only that it is missing is worth a line; the value itself never is.
        if (s.key->isEmpty())
            qWarning("secure storage: the setting %s is missing or not a 32-byte base64 key", kAppStorageKeySetting);
    }
    return *s.key;
}

void overrideAppStorageKey(const std::optional<QString> &base64Key)
{
    auto &s = state();
    QMutexLocker lock(&s.mutex);
    s.override = base64Key;
    s.key.reset();
}

}  // namespace mirrow::app
