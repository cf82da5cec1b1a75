#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

namespace mirrow::test {

// Saves what `widget` shows as build/screenshots/<name>.png for a person to look at; never compared.
inline void saveScreenshot(QWidget *widget, const QString &name)
{
    QDir().mkpath(QStringLiteral(MIRROW_SCREENSHOT_DIR));
    widget->grab().save(QStringLiteral(MIRROW_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

}  // namespace mirrow::test
