#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

namespace mirrow::app {

// An error that carries the message its requester reads (the service's message of an error envelope, the
// reason of a refusal), apart from its log text. The core reads such messages through this interface only;
// the layers that talk to the service raise the errors.
class MessageError {
public:
    virtual ~MessageError() = default;
    virtual QString ownMessage() const = 0;
};

// A reply that arrived but refuses the request ("status" other than "ok"); its text is the reason as the
// service gave it or a translated text chosen from it, none when the reply gave no reason.
class MessageException : public std::runtime_error, public MessageError {
public:
    explicit MessageException(std::optional<QString> text);

    const std::optional<QString> &text() const { return m_text; }
    QString ownMessage() const override { return m_text.value_or(QString()); }

private:
    std::optional<QString> m_text;
};

}  // namespace mirrow::app
