#pragma once

#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace mirrow::platform {
class SecureStorage;
}

namespace mirrow::host {

// One operation on the desktop's secret service, as the module hands it to QtKeychain.
struct KeychainRequest {
    enum class Kind { Read, Write, Remove };
    Kind kind = Kind::Read;
    QString service;
    QString key;
    QString value;  // for Write
};

// How one operation ended. `Refused` is the user's answer to a prompt (Cancel on "Unlock" or on "Choose
// password for new keyring"), or a keyring that stays locked because no prompt could be shown: not a fault
// to try again.
struct KeychainOutcome {
    enum class Result { Done, NotFound, Refused, Failed };
    Result result = Result::Done;
    QString errorText;
    QString text;  // what a read found
};

using KeychainJobs = std::function<QCoro::Task<KeychainOutcome>(KeychainRequest)>;

// What every operation raises for the rest of the run once the user refused the keyring's prompt.
inline constexpr const char *kKeychainRefusedReason =
    "the keyring stays locked (its unlock prompt was cancelled or could not be shown), so the sign-in is neither "
    "read nor remembered until the program starts again";

// Secure storage in the secret service through `jobs`. After one refused prompt every later operation fails
// at once with kKeychainRefusedReason without asking again, so a start shows the keyring's prompt once at
// most and goes on with what it could read.
std::shared_ptr<platform::SecureStorage> createKeychainStorage(KeychainJobs jobs);

}  // namespace mirrow::host
