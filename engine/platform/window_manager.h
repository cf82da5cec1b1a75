/*
 * Lets app code size, title, show and hide a window through an abstract interface. Initialization
 * and resizing are awaitable tasks, while the other operations return directly; the sizes passed
 * in are logical.
 */
#pragma once

#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

namespace mirrow::platform {

class WindowManager {
public:
    static constexpr const char *kKind = "window_manager";
    virtual ~WindowManager() = default;
    virtual QCoro::Task<> ensureInitialized() = 0;
    virtual QCoro::Task<> setSize(QSize logicalSize) = 0;
    virtual void setMinimumSize(QSize logicalSize) = 0;
    virtual void setMaximumSize(QSize logicalSize) = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    virtual QSize size() const = 0;
};

}  // namespace mirrow::platform
