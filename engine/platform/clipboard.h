#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace mirrow::platform {

class Clipboard {
public:
    static constexpr const char *kKind = "clipboard";
    virtual ~Clipboard() = default;
    // The plain text on the clipboard; none when it holds no text.
    virtual QCoro::Task<std::optional<QString>> text() = 0;
    virtual void setText(const QString &text) = 0;
};

}  // namespace mirrow::platform
