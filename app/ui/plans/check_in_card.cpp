/*
 * Runs the daily check-in from a single button and shows its result. A press starts runCheckIn(),
 * a coroutine that tests the sign-in, refreshes the configuration, tests the check-in flag and
 * then sends the request, with a loading overlay up from the refresh on. Success and refusal both
 * write the counts from the reply into the user store before rebuild() redraws the button and a
 * dialog quotes them. The store is thus the one source for the counts, with -1 standing for an
 * unknown count or limit.
 */
#include "check_in_card.h"

#include <QBoxLayout>
#include <QEvent>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

#include "api/account/check_in.h"
#include "api/session/flow_failure.h"
#include "api/api_exception.h"
#include "api/session/user_model.h"
#include "card_looks.h"
#include "plan_value_button.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/values/server_values.h"
#include "core/i18n/locale_model.h"
#include "ui/home/guest_dialogs.h"
#include "ui/home/home_dialogs.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/dialogs/upgrade_prompt.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

constexpr int kCheckInIconSize = 24;  // px
constexpr int kCheckedInMinHeight = 42;
constexpr int kSuccessIconSize = 60;
const QString kCheckInEvent = QStringLiteral("check_in");

// Every part of a refusal the failure dialog reads from the error's data map.
struct CheckInRefusal {
    QString reason;
    // Prefix for more specific dialog texts; refusalOf() keeps it only when there is a usable next
    // time.
    QString errorKey;
    // Local time as text, empty when the server gave no usable one.
    QString nextTime;
    // Stays unset when the error is not an ApiException, which tells onCheckInFailed() that there
    // are no counts to store.
    std::optional<QJsonObject> data;
};

// An exception_ptr cannot be inspected directly, so it is rethrown and caught by type. Other
// exceptions are swallowed here and leave an empty refusal; the caller still holds the error for
// its message.
CheckInRefusal refusalOf(std::exception_ptr error)
{
    CheckInRefusal refusal;
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, hence the test.
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &api) {
        refusal.data = api.error();
    } catch (...) {
    }
    if (!refusal.data)
        return refusal;
    const QJsonObject &data = *refusal.data;
    refusal.reason = data.value(QLatin1String("reason")).toString();
    refusal.errorKey = data.value(QLatin1String("error_key")).toString();
    const std::optional<QDateTime> next = parseServerTime(data.value(QLatin1String("next_available_checkin_time")).toString());
    // A date in year 1 parses as valid but is treated as no time at all. Without a time the key is
    // cleared too, so the dialog does not pick a key-specific text while its next-time placeholder
    // is empty.
    if (next && next->isValid() && next->date().year() > 1)
        refusal.nextTime = next->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    else
        refusal.errorKey.clear();
    return refusal;
}

// Turns the -1 of an unknown count into an empty placeholder, so that no dialog shows "-1".
QString countText(int value) { return value < 0 ? QString() : QString::number(value); }

}  // namespace

CheckInCard::CheckInCard(CheckInServices services, UserModel *users, QWidget *parent)
    : UserCard(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("checkInCard"));
    m_button = new LaidOutButton(this);
    m_button->setObjectName(QStringLiteral("checkInButton"));
    // The text colour can depend on the button's keyboard focus, and the card learns of focus
    // changes through this filter.
    m_button->installEventFilter(this);
    m_icon = new IconView(icons::kCheckInDue, kCheckInIconSize, Skin::current().textColour(), m_button);
    // The icon and the labels lie on top of the button; without this attribute they would be the
    // target of mouse events meant for it.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label = plainLabel(m_button);
    m_label->setObjectName(QStringLiteral("checkInLabel"));
    m_status = plainLabel(m_button);
    m_status->setObjectName(QStringLiteral("checkInStatus"));
    for (QLabel *label : {m_label, m_status}) {
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QFont bold = m_label->font();
    bold.setBold(true);
    m_label->setFont(bold);
    QFont small = m_status->font();
    small.setPixelSize(12);
    m_status->setFont(small);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    texts->addWidget(m_label);
    texts->addWidget(m_status);
    const bool iconAbove = currentCardLook().iconAbove;
    // The two branches create different layout types, so one is cast to the common base to give
    // the expression a single type.
    QBoxLayout *inside = iconAbove ? static_cast<QBoxLayout *>(new QVBoxLayout(m_button)) : new QHBoxLayout(m_button);
    inside->setContentsMargins(8, 6, 8, 6);
    inside->setSpacing(iconAbove ? 2 : 6);
    // In the side-by-side look, stretches at both ends centre the icon and texts. In the stacked
    // look only the closing stretch is added, which keeps them at the top.
    if (!iconAbove)
        inside->addStretch(1);
    inside->addWidget(m_icon, 0, Qt::AlignCenter);
    inside->addLayout(texts);
    inside->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &CheckInCard::startCheckIn);
    attachOrFollowViewTree(users);
}

// Gives -1 when there is no store, no user or no count, so callers can tell "unknown" from a real
// 0.
int CheckInCard::checkedInCount() const
{
    return m_users && m_users->user() ? m_users->user()->checkedInCount.value_or(-1) : -1;
}

int CheckInCard::checkInLimit() const
{
    return m_users && m_users->user() ? m_users->user()->checkInLimit.value_or(-1) : -1;
}

// Count 2 with limit 5 gives "2/5" for the text. If either number is unknown or zero the result is
// empty, and rebuild() hides the line.
QString CheckInCard::statusText() const
{
    const int count = checkedInCount();
    const int limit = checkInLimit();
    if (count < 1 || limit < 1)
        return {};
    return translate(QStringLiteral("checkin_count_status"), QStringLiteral("%1/%2").arg(count).arg(limit),
                     {{QStringLiteral("checkedin_count"), QString::number(count)},
                      {QStringLiteral("checkin_limit"), QString::number(limit)}});
}

// The limit plays no part: with a count of 1 and an unknown limit the button looks checked in but
// has no status line.
bool CheckInCard::checkedInLook() const { return checkedInCount() >= 1; }

bool CheckInCard::eventFilter(QObject *watched, QEvent *event)
{
    // Queued so that the restyling happens after the button has handled the focus event, not in
    // the middle of it.
    if (watched == m_button && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        QMetaObject::invokeMethod(this, &CheckInCard::rebuild, Qt::QueuedConnection);
    // The event is passed on, so the button still reacts to the focus change itself.
    return QWidget::eventFilter(watched, event);
}

void CheckInCard::rebuild()
{
    const bool checkedIn = checkedInLook();
    const CardLook &look = currentCardLook();
    applyButtonStyle(m_button, checkedIn ? ButtonStyleName::Outlined : ButtonStyleName::Card);
    // The zero lifts the checked-in minimum again when the count drops back, for example after a
    // change of user.
    m_button->setMinimumHeight(checkedIn ? kCheckedInMinHeight : 0);
    QColor texts = Qt::black;
    if (look.lightCheckInTexts)
        texts = m_button->hasFocus() ? QColor(Qt::black) : QColor(Qt::white);
    const QString rule = QStringLiteral("color: %1; background: transparent;").arg(texts.name());
    setOwnStyleSheet(m_label, rule);
    setOwnStyleSheet(m_status, rule);
    m_icon->setIcon(checkedIn ? icons::kCheckedIn : icons::kCheckInDue);
    // Before a check-in the icon keeps its own colour; after one it follows the texts.
    m_icon->setColour(checkedIn ? texts : Skin::current().values().cardButtonLabel);
    m_label->setText(translate(QStringLiteral("check_in")));
    const QString status = statusText();
    m_status->setText(status);
    // A hidden label takes no room in the layout, so the check-in text does not share its space
    // with an empty line.
    m_status->setVisible(!status.isEmpty());
}

// The click handler cannot wait for a coroutine, so the task is detached and carries on by itself
// across its awaits.
void CheckInCard::startCheckIn() { detach(runCheckIn()); }

QCoro::Task<> CheckInCard::runCheckIn()
{
    // Comes before every test, so it is also called for guests and for presses made while a
    // check-in is running.
    if (m_services.showRegionAd)
        m_services.showRegionAd(QStringLiteral("checkin"));
    if (!m_users || !m_users->isSignedIn()) {
        detach(showAccountRequiredDialog(this));
        co_return;
    }
    // The coroutine gives control back to the event loop while it waits, so a second press can
    // arrive; this keeps it from sending a second request. Each later path on which the card still
    // exists has to clear the flag, or the button would stay dead.
    if (m_busy)
        co_return;
    m_busy = true;
    const LoadingOverlayController overlay = newLoadingOverlayController();
    showLoadingOverlay(overlay, this);
    // The card can be destroyed during either await. After each one this pointer is tested before
    // any member is touched.
    QPointer<CheckInCard> self(this);
    if (m_services.refreshConfig)
        co_await m_services.refreshConfig();
    if (!self) {
        // The overlay controller is a local of the coroutine, so the overlay can be taken down
        // even though the card is gone.
        dismissLoadingOverlay(overlay);
        co_return;
    }
    // Read after the refresh, so a check-in switched off on the server is noticed without a
    // restart.
    if (!parseFlag(RemoteConfig::instance().value(QStringLiteral("checkin_status")).value_or(QString()))) {
        m_busy = false;
        dismissLoadingOverlay(overlay);
        showCheckInOff();
        co_return;
    }
    QPointer<UserModel> users = m_users;
    auto checkingIn = settled(checkIn(*users));
    const FlowOutcome<QJsonObject> outcome = co_await std::move(checkingIn);
    // Settled first, in every outcome: the overlay goes before any dialog shows. A dropped check-in (the
    // session ended in its own dialog) only releases the card.
    dismissLoadingOverlay(overlay);
    if (!self)
        co_return;
    self->m_busy = false;
    if (outcome.value)
        self->onCheckedIn(*outcome.value);
    else if (outcome.failure)
        self->onCheckInFailed(outcome.failure);
}

void CheckInCard::onCheckedIn(const QJsonObject &reply)
{
    if (!m_users)
        return;
    if (m_users->isNewUser())
        m_users->setIsNewUser(false);
    // The order matters: the reply goes into the store first, and then the button and the dialog
    // read the new count from there.
    applyCheckInStatus(*m_users, reply);
    rebuild();
    const int count = checkedInCount();
    AppDialogConfig config;
    config.icon = new IconView(icons::kSuccessCheck, kSuccessIconSize, Skin::current().accent());
    config.title = translate(QStringLiteral("checkin_success_title"));
    // A count of 0 still uses the text with numbers; only the unknown -1 falls back to the plain
    // one.
    config.message = translate(count >= 0 ? QStringLiteral("checkin_success_with_count_msg") : QStringLiteral("checkin_success_msg"),
                               std::nullopt,
                               {{QStringLiteral("checkedInCount"), countText(count)},
                                {QStringLiteral("checkInLimit"), countText(checkInLimit())}});
    showAppDialog(this, std::move(config), {true, QStringLiteral("checkInSuccessDialog")});
    detach(logAnalyticsEvent(kCheckInEvent, {{QStringLiteral("value"), 1}}));
}

// Sorts a failure into three cases by the server's reason: not needed, already checked in, and
// everything else. The first two are shown as warnings and get an analytics type; the rest is
// shown as an error. All of them use the upgrade prompt dialog.
void CheckInCard::onCheckInFailed(std::exception_ptr error)
{
    const CheckInRefusal refusal = refusalOf(error);
    if (refusal.data && m_users) {
        // A refusal can carry current counts too. They are stored before the placeholders below
        // are filled, so the dialog and the button agree.
        applyCheckInStatus(*m_users, refusal.data);
        rebuild();
    }
    const Placeholders counts{{QStringLiteral("next_available_checkin_time"), refusal.nextTime},
                              {QStringLiteral("checkedInCount"), countText(checkedInCount())},
                              {QStringLiteral("checkInLimit"), countText(checkInLimit())}};
    bool warning = true;
    QString title;
    QString message;
    QString analyticsType;
    if (refusal.reason == QLatin1String("not access")) {
        title = translateFirst({QStringLiteral("checkin_not_needed_title")});
        message = translate(QStringLiteral("checkin_not_needed_msg"));
        analyticsType = QStringLiteral("not needed");
    } else if (refusal.reason == QLatin1String("already checkin")) {
        // The specific key is offered before the general one: an error key "daily" asks for
        // "daily_checked_in_title" and then "checked_in_title".
        title = translateFirst({refusal.errorKey + QStringLiteral("_checked_in_title"), QStringLiteral("checked_in_title")});
        message = translateFirst({refusal.errorKey + QStringLiteral("_checked_in_msg"), QStringLiteral("checked_in_msg")},
                                 std::nullopt, counts);
        analyticsType = QStringLiteral("checked in");
    } else {
        warning = false;
        title = translateFirst({QStringLiteral("checkin_failed_title")});
        // The error's own message is preferred; the bare reason from the server is the fallback.
        message = errorMessageOf(error).value_or(refusal.reason);
    }
    AppDialog *dialog = buildUpgradePromptDialog(warning ? infoIcon() : skinErrorIcon(),
                                                 warning ? kHomeWarningYellow : kHomeErrorRed, title, message,
                                                 QStringLiteral("menu_plan"));
    dialog->setObjectName(QStringLiteral("checkInFailedDialog"));
    QPointer<CheckInCard> self(this);
    // The dialog's result and the card pointer are passed as arguments, not captured. Arguments
    // are kept in the coroutine's frame, while captures would die with this temporary lambda at
    // the end of the statement, before the dialog closes.
    detach([](AsyncResult<QVariant> closed, QPointer<CheckInCard> card) -> QCoro::Task<> {
        const QVariant answer = co_await closed;
        if (card)
            openUpgradePromptTarget(card, answer);
    }(showDialogLayer(this, dialog, {true, QStringLiteral("checkInFailedDialog")}), self));
    // The same event as for a success, told apart by value 0 instead of 1. The type is added for
    // the two known reasons only.
    QVariantMap event{{QStringLiteral("value"), 0}};
    if (!analyticsType.isEmpty())
        event.insert(QStringLiteral("type"), analyticsType);
    detach(logAnalyticsEvent(kCheckInEvent, event));
}

void CheckInCard::showCheckInOff()
{
    const std::optional<QString> configured = RemoteConfig::instance().value(QStringLiteral("checkin_off_msg"));
    AppDialogConfig config;
    config.icon = skinErrorIcon();
    config.titleColor = kHomeErrorRed;
    config.title = translate(QStringLiteral("checkin_off_title"));
    // A text from the remote configuration wins over the translated one; a missing or empty entry
    // falls back to the translation.
    config.message = configured && !configured->isEmpty() ? *configured : translate(QStringLiteral("checkin_off_msg"));
    showAppDialog(this, std::move(config), {true, QStringLiteral("checkInOffDialog")});
}

}  // namespace mirrow::app
