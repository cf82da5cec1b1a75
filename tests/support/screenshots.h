#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

#include "plain_text_check.h"

namespace mirrow::test {

// Saves what `widget` shows as build/screenshots/<name>.png for a person to look at; never compared. What
// is shown is checked on the way: no label of its window reads a text as markup.
inline void saveScreenshot(QWidget *widget, const QString &name)
{
    expectPlainTextLabels(widget, name);
    QDir().mkpath(QStringLiteral(MIRROW_SCREENSHOT_DIR));
    widget->grab().save(QStringLiteral(MIRROW_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

}  // namespace mirrow::test
