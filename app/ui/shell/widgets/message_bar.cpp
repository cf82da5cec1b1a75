/*
 * Shows a short text over the bottom of a window and deletes it after a given time. post() finds
 * the window, retires the bars already there, then places, shows and raises the new one. The bar
 * filters its window's events to place itself again at each resize.
 */
#include "message_bar.h"

#include <QEvent>
#include <QTimer>

#include "ui/shell/skin/theme.h"

namespace mirrow::app {
namespace {
constexpr int kMargin = 16;
constexpr int kTextSize = 14;
}  // namespace

MessageBar::MessageBar(const QString &text, QWidget *window) : QLabel(text, window)
{
    setObjectName(QStringLiteral("messageBar"));
    setAccessibleName(text);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(textFont(kTextSize));
    setStyleSheet(QStringLiteral("QLabel#messageBar { background-color: rgba(50, 50, 50, 235); color: white;"
                                 " padding: 14px 16px; border-radius: 6px; }"));
    // Clicks go through the bar to whatever lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    window->installEventFilter(this);
}

MessageBar *MessageBar::post(QWidget *context, const QString &text, int durationMs)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    for (MessageBar *older : window->findChildren<MessageBar *>(QString(), Qt::FindDirectChildrenOnly))
        older->deleteLater();
    auto *bar = new MessageBar(text, window);
    bar->place();
    bar->show();
    bar->raise();
    bar->setProperty("durationMs", durationMs);
    // With the bar as context, the timer lapses if a newer message deletes it first.
    QTimer::singleShot(durationMs, bar, &QObject::deleteLater);
    return bar;
}

bool MessageBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}

void MessageBar::place()
{
    const QWidget *window = parentWidget();
    // A window 400 px wide gives 368; a bar 48 px high in one 800 px high starts at 736.
    const int width = window->width() - 2 * kMargin;
    // The style sheet's padding counts only once polished: measured before, the text would be clipped.
    ensurePolished();
    const int height = heightForWidth(width);
    setGeometry(kMargin, window->height() - height - kMargin, width, height);
}

}  // namespace mirrow::app
