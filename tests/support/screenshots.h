#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QLayout>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include "plain_text_check.h"
#include "ui/shell/widgets/scroll_hint_view.h"

namespace mirrow::test {

// Fails the running test when a dialog shown in `widget` scrolls although its whole content fits the room
// the window gives it: a dialog grows to its content up to the window's height and scrolls only beyond.
inline void expectDialogsScrollOnlyWhenNeeded(QWidget *widget, const QString &name)
{
    for (QWidget *layer : widget->findChildren<QWidget *>(QStringLiteral("popupLayer"))) {
        if (!layer->isVisible() || !layer->layout())
            continue;
        const QMargins margins = layer->layout()->contentsMargins();
        const int room = layer->height() - margins.top() - margins.bottom();
        for (auto *body : layer->findChildren<app::ScrollHintView *>()) {
            if (!body->isVisible() || !body->verticalScrollBar()->isVisible())
                continue;
            QWidget *dialog = body;
            while (dialog->parentWidget() && dialog->parentWidget() != layer)
                dialog = dialog->parentWidget();
            // What the dialog holds besides its scrolled body, and the body's content at the body's width.
            const int needed = dialog->height() - body->height() + body->contentHeightFor(body->width());
            EXPECT_GT(needed, room) << name.toStdString() << ": a dialog scrolls although its content ("
                                    << needed << " px) fits the window's " << room << " px";
        }
    }
}

// Saves what `widget` shows as build/screenshots/<name>.png for a person to look at; never compared. What
// it shows is checked on the way: no dialog scrolls needlessly and no label reads a text as markup.
inline void saveScreenshot(QWidget *widget, const QString &name)
{
    expectDialogsScrollOnlyWhenNeeded(widget, name);
    expectPlainTextLabels(widget, name);
    QDir().mkpath(QStringLiteral(MIRROW_SCREENSHOT_DIR));
    widget->grab().save(QStringLiteral(MIRROW_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

}  // namespace mirrow::test
