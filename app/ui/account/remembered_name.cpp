/*
 * Reduces an account name to the form the login page fills in, and writes that form, or its
 * absence, to the secure store; the result is the store's own answer.
 */
#include "remembered_name.h"

#include "api/auth/credential_rules.h"
#include "core/secure/secure_store.h"

namespace mirrow::app {

std::optional<QString> rememberedSignInName(const std::optional<QString> &accountName)
{
    if (accountName && isPhoneNumber(accountName))
        return internationalPhoneOfAccount(*accountName);
    return accountName;
}

QCoro::Task<bool> rememberSignInName(std::optional<QString> accountName)
{
    const std::optional<QString> name = rememberedSignInName(accountName);
    auto write = secureWrite(QStringLiteral("username"), name);
    co_return co_await write;
}

}  // namespace mirrow::app
