#include "session_errors.h"

#include "api/api_exception.h"
#include "core/message_error.h"

namespace mirrow::app {

bool endsSession(const QString &message)
{
    return message == QLatin1String("invalid token") || message == QLatin1String("invalid user");
}

std::optional<QString> errorMessageOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &api) {
        return api.message();
    } catch (const MessageException &refusal) {
        return refusal.text();
    } catch (...) {
        // Any other error carries no message of its own: the caller shows its general text.
    }
    return std::nullopt;
}

}  // namespace mirrow::app
