#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mirrow::app {

// The deployment setting that holds `appStorageKey`: the base64 form (44 characters) of 32 bytes. It
// must equal the key with which the service encrypts the host lists it publishes.
inline constexpr const char *kAppStorageKeySetting = "secure/appStorageKey";

// The 32-byte AES key of the app's secure values, read from the deployment settings on first use and
// kept for the process. Empty when the setting is missing or is not 32 bytes of base64. Never logged.
QByteArray appStorageKey();

// Uses `base64Key` in place of the deployment setting (tests bring their own key); none returns to the
// setting.
void overrideAppStorageKey(const std::optional<QString> &base64Key);

}  // namespace mirrow::app
