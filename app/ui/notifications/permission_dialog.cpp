#include "permission_dialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "async/async_result.h"

#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "platform/local_notifications.h"
#include "platform/platform_registry.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"

namespace mirrow::app {

QCoro::Task<> showNotificationPermissionDialog(QWidget *context)
{
    if (!context)
        co_return;
    QPointer<QMessageBox> box = new QMessageBox(context);
    box->setObjectName(QStringLiteral("notificationPermissionDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Information);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(translate(QStringLiteral("notification_permission_dialog_title")));
    box->setText(translate(QStringLiteral("notification_permission_dialog_title")));
    box->setInformativeText(translate(QStringLiteral("notification_permission_dialog_text")));
    // Translations are texts, never markup; the box reads only its main text by its text format.
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QPushButton *cancel = box->addButton(translate(QStringLiteral("cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("notificationPermissionCancel"));
    // The toolkit's box in the skin's colours, its button as the kit's.
    applyButtonStyle(cancel, ButtonStyleName::Compact);
    const Skin &skin = Skin::current();
    box->setStyleSheet(QStringLiteral("QMessageBox { background: %1; } QMessageBox QLabel { color: %2; }")
                           .arg(cssColour(skin.pageBackgroundColour()), cssColour(skin.textColour())));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Closed by its button or gone with the screen under it: either way the wait ends.
    AsyncEvent closed;
    // The road goes on from the event loop, not from inside the box's destruction.
    QObject::connect(box.data(), &QObject::destroyed, [closed] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [closed]() mutable { closed.set(); }, Qt::QueuedConnection);
    });
    box->open();
    co_await closed;
}

QCoro::Task<> checkNotificationPermissionAtSplash(QWidget *context)
{
    const QPointer<QWidget> screen = context;
    std::optional<bool> enabled;
    try {
        if (auto service = platform::registry().find<platform::LocalNotifications>())
            enabled = co_await service->permissionEnabled();
    } catch (...) {
        logCaught(QStringLiteral("Asking whether notifications are allowed"));
        enabled.reset();
    }
    if (!enabled || *enabled || !screen)
        co_return;
    try {
        co_await showNotificationPermissionDialog(screen.data());
    } catch (...) {
        logCaught(QStringLiteral("Showing the notification permission dialog"));
    }
}

}  // namespace mirrow::app
