/*
 * Runs as a detached coroutine: it builds the dialog around a read-only address field, waits for
 * the answer and copies the address if the main button was pressed. The caller returns without
 * waiting for any of this.
 */
#include "link_not_opened.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/clipboard.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

// Both parameters are held by value because the coroutine outlives the call that started it; the
// QPointer turns null if the widget is deleted during the wait.
QCoro::Task<> showLinkNotOpened(QPointer<QWidget> context, QString address)
{
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("linkNotOpenedAddress"));
    field->setReadOnly(true);
    field->setText(address);
    field->setCursorPosition(0);
    AppDialogConfig config;
    config.icon = Skin::current().errorIcon();
    config.title = translate(QStringLiteral("link_not_opened_title"));
    config.message = translate(QStringLiteral("link_not_opened_msg"));
    config.extraContent = textFieldDecoration(Skin::current(), field, {}, {}, true);
    config.buttonLabel = translate(QStringLiteral("link_not_opened_copy"));
    config.showCloseIcon = true;
    const AsyncResult<QVariant> closed = showAppDialog(context, std::move(config), {true, QStringLiteral("linkNotOpenedDialog")});
    // The start of the address (its site) in view once the dialog has its width.
    QTimer::singleShot(0, field, [field] { field->setCursorPosition(0); });
    const QVariant copy = co_await closed;
    // A dismissed dialog gives an empty QVariant, which fails the type check, so nothing is
    // copied.
    if (context && copy.typeId() == QMetaType::Bool && copy.toBool())
        co_await copyToClipboard(context, address, address);
}

}  // namespace

void tellLinkNotOpened(QWidget *context, const QString &address)
{
    if (!context || address.isEmpty())
        return;
    detach(showLinkNotOpened(context, address));
}

}  // namespace mirrow::app
