#pragma once

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include "fifo_trap.h"

namespace mirrow::test {

// A text that, read as markup, makes the reader open the trap's pipe as a picture (both spellings of the
// source), around words that must show.
inline QString pictureMarkup(const FifoTrap &trap, const QString &words = QStringLiteral("Sign in"))
{
    return QStringLiteral("<img src=\"%1\"><img src=%2>").arg(trap.fileUrl(), trap.path()) + words;
}

// Shows `tip` as the tooltip of `widget`, as the pointer resting on it does, lets the tip lay itself out and
// draw, and returns the text it draws: what a user reads there. Empty when no tip showed. With a
// `screenshot` name (in tests that save screenshots) the tip is saved as it is drawn, for a person to look at.
inline QString shownToolTip(QWidget *widget, const QString &tip, const QString &screenshot = {})
{
    // A window shown just now is still being activated and focused, which would close the tip at once.
    QCoreApplication::processEvents();
    // Shown at once rather than faded in.
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
    QToolTip::showText(widget->mapToGlobal(widget->rect().center()), tip, widget);
    QCoreApplication::processEvents();
    QLabel *label = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            label = qobject_cast<QLabel *>(top);
    if (!label)
        return {};
    const QPixmap drawn = label->grab();
#ifdef MIRROW_SCREENSHOT_DIR
    if (!screenshot.isEmpty()) {
        QDir().mkpath(QStringLiteral(MIRROW_SCREENSHOT_DIR));
        drawn.save(QStringLiteral(MIRROW_SCREENSHOT_DIR "/") + screenshot + QStringLiteral(".png"));
    }
#else
    Q_UNUSED(screenshot);
#endif
    QString shown = label->text();
    const bool markup = label->textFormat() == Qt::RichText ||
                        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (markup) {
        QTextDocument document;
        document.setHtml(label->text());
        shown = document.toPlainText();
    }
    // Gone, not only hidden: the tip is a child of the widget's window, and nothing of it is left for the
    // checks of what that window shows.
    QToolTip::hideText();
    delete label;
    return shown;
}

}  // namespace mirrow::test
