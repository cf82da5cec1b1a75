/*
 * Keeps a number of seconds in step with a SecondCountdown, emitting changed() after each new
 * value, and shows a failed code request in a dialog.
 */
#include "code_countdown.h"

#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/skin.h"

namespace mirrow::app {

CodeCountdown::CodeCountdown(QObject *parent) : QObject(parent)
{
    connect(&m_countdown, &SecondCountdown::ticked, this, [this](int seconds) {
        m_seconds = seconds;
        emit changed();
    });
}

void CodeCountdown::start(int seconds)
{
    // A negative wait counts as 0: start(-5) leaves the countdown ready at once.
    m_seconds = std::max(seconds, 0);
    m_countdown.startSeconds(m_seconds);
    emit changed();
}

void CodeCountdown::cancel()
{
    m_countdown.stop();
    // Listeners hear nothing when the value was 0 already, as nothing changes for them.
    if (m_seconds == 0)
        return;
    m_seconds = 0;
    emit changed();
}

bool showCodeRequestFailure(QWidget *context, std::exception_ptr error, const QString &title, const QString &dialogName)
{
    QString message = errorMessageOf(error).value_or(QString());
    // Compared before the text is replaced by its translation, since the result is also the return
    // value.
    const bool overLimit = message == QLatin1String("over limit");
    if (overLimit)
        message = translate(QStringLiteral("code_over_limit"));
    AppDialogConfig config;
    config.icon = Skin::current().errorIcon();
    config.title = title;
    config.titleColor = kFailureRed;
    config.message = message;
    showAppDialog(context, std::move(config), {true, dialogName});
    return overLimit;
}

}  // namespace mirrow::app
