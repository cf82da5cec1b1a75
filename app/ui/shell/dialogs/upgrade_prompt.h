#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class QWidget;

namespace mirrow::app {

class AppDialog;

// The plan-limit prompt: icon, title, message, a full-width main button (closes with true), a close icon
// (none) and a second button "share_and_earn" that closes it with the text "share". The main label is the
// translation of `buttonKey`, or the key itself when it has none.
AppDialog *buildUpgradePromptDialog(QWidget *icon, const QColor &titleColor, const QString &title,
                                    const QString &message, const QString &buttonKey);

// What the prompt's answer opens: true the store (with `extra`), "share" the share page, nothing else.
void openUpgradePromptTarget(QWidget *context, const QVariant &result, const std::optional<QVariantMap> &extra = {});

}  // namespace mirrow::app
