/*
 * Constructs the refusal error; without a text, what() is empty and m_text stays none.
 */
#include "message_error.h"

namespace mirrow::app {

MessageException::MessageException(std::optional<QString> text)
    : std::runtime_error(text.value_or(QString()).toStdString()), m_text(std::move(text))
{
}

}  // namespace mirrow::app
