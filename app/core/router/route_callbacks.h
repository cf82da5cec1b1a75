#pragma once

#include <QMetaType>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// Callbacks that a navigation can hand to a page inside its extra. They are live code: they never
// survive the route-extra codec.

// Takes a text (the agent page's "onBack", the user-name recovery's "setRecoveredCred").
struct TextCallback {
    std::function<void(const QString &)> call;
};

// Takes an optional text and completes later (the device page's "login").
struct LoginCallback {
    std::function<QCoro::Task<>(std::optional<QString>)> call;
};

}  // namespace mirrow::app

Q_DECLARE_METATYPE(mirrow::app::TextCallback)
Q_DECLARE_METATYPE(mirrow::app::LoginCallback)
