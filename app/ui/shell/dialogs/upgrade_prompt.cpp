/*
 * Covers both ends of the prompt: one function builds the dialog, the other turns its result into
 * a route. Between them the caller shows the dialog and passes on the value it closed with. The
 * type of that value tells the buttons apart: a bool for the main one, a string for sharing.
 */
#include "upgrade_prompt.h"

#include <QPushButton>

#include "app_dialog.h"
#include "core/i18n/locale_model.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"

namespace mirrow::app {
namespace {
constexpr int kShareLabelSize = 20;
}

AppDialog *buildUpgradePromptDialog(QWidget *icon, const QColor &titleColor, const QString &title,
                                    const QString &message, const QString &buttonKey)
{
    AppDialogConfig config;
    config.icon = icon;
    config.titleColor = titleColor;
    config.title = title;
    config.message = message;
    config.showCloseIcon = true;
    config.fullWidthButton = true;
    config.buttonLabel = translate(buttonKey, buttonKey);
    auto *share = new QPushButton(translate(QStringLiteral("share_and_earn")));
    share->setObjectName(QStringLiteral("share_and_earn_button"));
    share->setAccessibleName(share->text());
    applyButtonStyle(share, ButtonStyleName::Accent);
    share->setFont(textFont(kShareLabelSize, true));
    config.extraContent = share;
    auto *dialog = new AppDialog(std::move(config));
    dialog->setObjectName(QStringLiteral("upgradePromptDialog"));
    // The dialog is the connection's context object, so the handler goes away with it.
    QObject::connect(share, &QPushButton::clicked, dialog, [dialog] { closeDialogLayer(dialog, QStringLiteral("share")); });
    return dialog;
}

void openUpgradePromptTarget(QWidget *context, const QVariant &result, const std::optional<QVariantMap> &extra)
{
    // The type is checked first because QVariant turns the text "share" into true, which would
    // open the store instead.
    if (result.typeId() == QMetaType::Bool && result.toBool()) {
        OpenRouteOptions options;
        options.params = extra;
        openRoute(QStringLiteral("store"), context, options);
    } else if (result.typeId() == QMetaType::QString && result.toString() == QLatin1String("share")) {
        openRoute(QStringLiteral("share"), context);
    }
}

}  // namespace mirrow::app
