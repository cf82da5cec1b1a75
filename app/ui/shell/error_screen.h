#pragma once

#include <QWidget>

namespace mirrow::app {

// Replaces the whole interface when the start fails: what went wrong, the stage reached and one detail
// line. Works when nothing else does: built-in texts, no skin, no router, no service.
class ErrorScreen : public QWidget {
    Q_OBJECT
public:
    explicit ErrorScreen(const QString &detail, const QString &localeName, QWidget *parent = nullptr);
    explicit ErrorScreen(const QString &detail, QWidget *parent = nullptr);

    // "zh" texts when one part of the locale name (split at "_") is "zh".
    static bool usesChinese(const QString &localeName);
};

}  // namespace mirrow::app
