#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include "core/i18n/locale_model.h"
#include "ui/shell/widgets/message_bar.h"

namespace mirrow::app {

QCoro::Task<> copyToClipboard(QWidget *context, QString text, QString label)
{
    const QPointer<QWidget> screen = context;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    // The screen that asked may be gone by now; then nobody is told.
    if (!screen || !screen->isVisible())
        co_return;
    MessageBar::post(screen, translate(QStringLiteral("clipboard_copied"), std::nullopt, {{QStringLiteral("text"), label}}),
                     kClipboardNoticeMs);
}

}  // namespace mirrow::app
