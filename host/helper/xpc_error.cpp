/*
 * Builds the text of an error from its kind, putting a fixed prefix before the message.
 */
#include "xpc_error.h"

namespace mirrow::host {

QString XPCError::description() const
{
    switch (m_kind) {
    case Kind::helperInstallation:
        return QStringLiteral("Helper installation error. ") + m_message;
    case Kind::helperConnection:
        return QStringLiteral("Helper connection error. ") + m_message;
    case Kind::unknown:
        break;
    }
    // An unknown error's message is left out.
    return QStringLiteral("Unknown error");
}

}  // namespace mirrow::host
