#pragma once

#include <QString>

namespace mirrow::app {

// The account methods of the sign-up and password-reset pages.
inline const QString kEmailMethod = QStringLiteral("email");
inline const QString kPhoneMethod = QStringLiteral("phone");
inline const QString kUsernameMethod = QStringLiteral("username");
// The two flows both pages serve: a sign-up and a password reset.
inline const QString kRegisterFlow = QStringLiteral("register");
inline const QString kPasswordResetFlow = QStringLiteral("pass_set");

}  // namespace mirrow::app
