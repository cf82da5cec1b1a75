/*
 * Turns an outcome's kind, texts and close-icon choice into one app dialog configuration: the kind
 * picks the icon and the title colour, and the rest is passed on unchanged.
 */
#include "outcome_dialogs.h"

#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/widgets/icon_view.h"

namespace mirrow::app {
namespace {

constexpr char32_t kOutcomeSuccessIcon = 0xE159;
constexpr int kOutcomeIconSize = 60;

}  // namespace

AsyncResult<QVariant> showOutcomeDialog(QWidget *context, const OutcomeDialog &dialog)
{
    AppDialogConfig config;
    config.title = dialog.title;
    config.message = dialog.message;
    config.buttonLabel = dialog.buttonLabel;
    config.showCloseIcon = dialog.showCloseIcon;
    const Skin &skin = Skin::current();
    switch (dialog.kind) {
    case OutcomeKind::Warning:
        config.icon = infoIcon();
        config.titleColor = QColor::fromRgba(kWarningTitleRgb);
        break;
    case OutcomeKind::Error:
        config.icon = skin.errorIcon();
        config.titleColor = QColor::fromRgba(kErrorTitleRgb);
        break;
    // No title colour is set for a success, so the title keeps the configuration's default and the
    // accent shows in the icon alone.
    case OutcomeKind::Success:
        config.icon = new IconView(kOutcomeSuccessIcon, kOutcomeIconSize, skin.accent());
        break;
    }
    return showAppDialog(context, std::move(config));
}

}  // namespace mirrow::app
