#include "app_delegate.h"

#include <QApplication>
#include <QWidget>

namespace mirrow::host {

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows)
        return true;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isWindow() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            continue;
        if (!window->isVisible())
            window->show();
        window->raise();
        window->activateWindow();
    }
    return true;
}

void AppDelegate::applicationWillTerminate() {}

}  // namespace mirrow::host
