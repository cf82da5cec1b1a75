#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace mirrow::app {

// The texts that end a session, compared exactly with an error's message.
bool endsSession(const QString &message);

// The user-facing message of an error: an ApiException's message, a MessageException's text; none when it
// has no text.
std::optional<QString> errorMessageOf(std::exception_ptr error);

}  // namespace mirrow::app
