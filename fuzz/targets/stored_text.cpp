// Stored secure values and published host lists as read back: base64 IV and cipher text under the app's
// key. Whatever decrypts encrypts again to a text that decrypts to the same value; nothing else crashes.
#include "core/secure/stored_text_cipher.h"
#include "fuzz_check.h"

using namespace mirrow;

namespace {

const QByteArray kKey = QByteArray("fuzz-key-fuzz-key-fuzz-key-0123").leftJustified(32, '#');
const QByteArray kIv = QByteArray("fuzz-iv-01234567");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::InputSteer steer(data, size);
    const QString padding = steer.takeByte() % 2 ? QStringLiteral("PKCS7") : QString();
    const QString stored = QString::fromUtf8(steer.rest());
    const QString plain = app::decryptWithKey(kKey, stored, padding);
    if (plain.isEmpty())
        return 0;
    if (padding.isEmpty())
        return 0;  // without padding, encrypting again pads: no round trip to expect
    const QString again = app::encryptWithKey(kKey, kIv, plain);
    FUZZ_CHECK(!again.isEmpty(), "a decrypted value encrypts again");
    FUZZ_CHECK(app::decryptWithKey(kKey, again, padding) == plain, "a decrypted value round-trips");
    return 0;
}
