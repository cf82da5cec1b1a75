// The secure-storage file as read from disk: any bytes go through the unsealing, which opens only what was
// sealed under the key; and any plain bytes seal and unseal to themselves.
#include "fuzz_check.h"
#include "plugins/vault_cipher.h"

using namespace mirrow;

namespace {

const QByteArray kKey = QByteArray(host::kVaultKeyBytes, '\x42');

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    if (const auto plain = host::unsealVault(kKey, bytes)) {
        // Only a sealed vault opens; what it opens to seals again.
        const auto sealed = host::sealVault(kKey, *plain);
        FUZZ_CHECK(sealed && host::unsealVault(kKey, *sealed) == plain, "an opened vault seals again");
    }
    FUZZ_CHECK(!host::unsealVault(QByteArray(host::kVaultKeyBytes, '\x43'), bytes) ||
                   !host::unsealVault(kKey, bytes),
               "no vault opens under two keys");
    const auto sealed = host::sealVault(kKey, bytes);
    FUZZ_CHECK(sealed.has_value(), "any bytes seal");
    FUZZ_CHECK(host::unsealVault(kKey, *sealed) == bytes, "sealed bytes unseal to themselves");
    QByteArray damaged = *sealed;
    damaged[qsizetype(size % size_t(damaged.size()))] = char(damaged[qsizetype(size % size_t(damaged.size()))] ^ 0x01);
    FUZZ_CHECK(!host::unsealVault(kKey, damaged), "a vault with one bit changed does not open");
    return 0;
}
