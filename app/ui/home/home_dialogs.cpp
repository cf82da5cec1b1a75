/*
 * Builds the home screen's dialogs for a connection that failed or cannot start. Texts that depend
 * on a code or on the kind of user are looked up by the specific key first and a generic one last,
 * so a code without texts of its own still gets a dialog. The functions return the pending answer
 * and leave acting on it to the caller.
 */
#include "home_dialogs.h"

#include "core/i18n/locale_model.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/dialogs/upgrade_prompt.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::app {
namespace {

// "<prefix><code><suffix>" first, the generic key last.
QStringList keysByCode(const QString &prefix, const QString &code, const QString &suffix, const QString &generic)
{
    return {prefix + code + suffix, generic};
}

}  // namespace

QWidget *skinErrorIcon(QWidget *parent) { return Skin::current().errorIcon(parent); }

AsyncResult<QVariant> showConnectionErrorDialog(QWidget *context, const std::optional<QString> &code)
{
    // Null and empty codes both become "N/A", which goes into the keys and the message alike. Code
    // "12" asks for "connection_error_12_title" first, then "connection_failed_title".
    const QString shown = code && !code->isEmpty() ? *code : QStringLiteral("N/A");
    const QString prefix = QStringLiteral("connection_error_");
    AppDialogConfig config;
    config.icon = skinErrorIcon();
    config.titleColor = kHomeErrorRed;
    config.title = translateFirst(keysByCode(prefix, shown, QStringLiteral("_title"), QStringLiteral("connection_failed_title")));
    config.message = translateFirst(keysByCode(prefix, shown, QStringLiteral("_msg"), QStringLiteral("connection_failed_msg")),
                                    std::nullopt, {{QStringLiteral("error_code"), shown}});
    return showAppDialog(context, std::move(config), {true, QStringLiteral("connectionErrorDialog"), true});
}

AsyncResult<QVariant> showNoLocationDialog(QWidget *context)
{
    AppDialogConfig config;
    config.icon = infoIcon();
    config.titleColor = kHomeWarningYellow;
    config.title = translate(QStringLiteral("no_location_title"));
    config.message = translate(QStringLiteral("no_location_msg"));
    config.buttonLabel = translate(QStringLiteral("no_location_msg_button"));
    return showAppDialog(context, std::move(config), {true, QStringLiteral("noLocationDialog")});
}

AsyncResult<QVariant> showPlanExpiredDialog(QWidget *context, bool signedIn)
{
    // For a guest, "title" gives "guest_plan_expired_title" and then "plan_expired_title"; a
    // signed-in user gets just the second.
    auto keys = [signedIn](const char *part) {
        const QString plain = QStringLiteral("plan_expired_") + QLatin1String(part);
        return signedIn ? QStringList{plain} : QStringList{QStringLiteral("guest_") + plain, plain};
    };
    // The button's label is looked up by the prompt itself: hand it the first key the table holds.
    const QStringList buttonKeys = keys("button");
    // Starts from the plain key, which stays in use when the loop finds no text.
    QString buttonKey = buttonKeys.last();
    for (const QString &key : buttonKeys) {
        // The empty default lets a missing text be told from a present one.
        if (translate(key, QString()) != QString()) {
            buttonKey = key;
            break;
        }
    }
    AppDialog *dialog = buildUpgradePromptDialog(infoIcon(), kHomeWarningYellow, translateFirst(keys("title")),
                                                 translateFirst(keys("msg")), buttonKey);
    return showDialogLayer(context, dialog, {true, QStringLiteral("planExpiredDialog")});
}

// The code is used as it comes: an empty one gives the key "vpn_access_error__title", and the
// generic text is the fallback.
AsyncResult<QVariant> showVpnAccessErrorDialog(QWidget *context, const QString &code)
{
    const QString prefix = QStringLiteral("vpn_access_error_");
    AppDialogConfig config;
    config.icon = infoIcon();
    config.titleColor = kHomeWarningYellow;
    config.title = translateFirst(keysByCode(prefix, code, QStringLiteral("_title"), QStringLiteral("vpn_access_error_title")));
    config.paragraphs = {translateFirst(keysByCode(prefix, code, QStringLiteral("_msg"), QStringLiteral("vpn_access_error_msg")),
                                        std::nullopt, {{QStringLiteral("error_code"), code}})};
    return showAppDialog(context, std::move(config), {true, QStringLiteral("vpnAccessErrorDialog"), true});
}

}  // namespace mirrow::app
