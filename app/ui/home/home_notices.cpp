// The service's notice (home popup), the plan expiry notice, the access error and the purchase steps.
#include "home_notices.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "api/session/user_model.h"
#include "channels/vpn_codes.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/navigation/links.h"
#include "core/navigation/navigation.h"
#include "core/prefs/preferences_store.h"
#include "core/router/store_providers.h"
#include "core/secure/secure_store.h"
#include "home_dialogs.h"
#include "home_page_state.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/message_bar.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

using namespace std::chrono_literals;

// The expiry notice stays this long.
constexpr int kExpiryNoticeMs = 10000;
// Compared with a truncated day count, so a plan with 7 days and 23 hours left counts as 7 and
// still gets the notice, while one with 8 full days does not.
constexpr qint64 kExpiryNoticeDays = 7;
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
const QColor kExpiryNoticeRed = QColor::fromRgba(0xFFEF5350);

}  // namespace

HomePopupDecision decideHomePopup(const QString &text, const QString &storedNotice, int count, int limit)
{
    if (text.isEmpty())
        return {};
    // The stored text matters only once the count has reached the limit. Below it a changed text
    // is shown without a reset: with a limit of 3 and a count of 1, it shows and an ordinary close
    // makes the count 2.
    if (count >= limit) {
        if (text == storedNotice)
            return {};
        // With a limit of zero or less a new text still resets the count but is not shown, since 0
        // < limit is false.
        return {0 < limit, true};
    }
    return {true, false};
}

// Storing the limit itself makes the count >= limit test in decideHomePopup hold this text back
// until the text changes or the limit rises. With a limit of 3 and a count of 1, the box gives 3
// and a plain close gives 2.
int homePopupCountAfterClose(int count, int limit, bool notShowAgain) { return notShowAgain ? limit : count + 1; }

std::optional<qint64> expiryNoticeDays(bool signedIn, const QString &sessionType, qint64 remainingMs)
{
    if (!signedIn)
        return std::nullopt;
    // Integer division drops the part day, so 12 hours left gives 0. That is a value and not an
    // absence: the notice is due and names 0 days.
    const qint64 days = remainingMs / kDayMs;
    const QString type = sessionType.isEmpty() ? QStringLiteral("free") : sessionType;
    if (days > kExpiryNoticeDays || type == QLatin1String("free"))
        return std::nullopt;
    return days;
}

QCoro::Task<> HomePageState::showHomePopup()
{
    // Keeps the state alive through the waits below, as the page may drop its own reference while
    // the dialog is open.
    auto self = shared_from_this();
    const QString text = RemoteConfig::instance().text(QStringLiteral("home_popup"));
    if (text.isEmpty()) {
        const QString key = QStringLiteral("homeNotice");
        // Forgetting the stored text when the service withdraws its notice lets the same text
        // count as new if it returns after the limit was reached.
        co_await secureWrite(key, QString());
        co_return;
    }
    const int limit = RemoteConfig::instance().derived().popupDisplayLimit;
    const QString noticeKey = QStringLiteral("homeNotice");
    const QString countKey = QStringLiteral("homeNoticePopupCount");
    const std::optional<QString> storedNotice = co_await secureRead(noticeKey);
    const HomePopupDecision decision =
        decideHomePopup(text, storedNotice.value_or(QString()), m_homeNoticePopupCount, limit);
    // The reset takes effect even if the next check then shows nothing.
    if (decision.resetCount) {
        m_noticeNotShowAgain = false;
        m_homeNoticePopupCount = 0;
        rebuild();
        if (m_preferences)
            co_await m_preferences->prefsSetInt(countKey, 0);
    }
    if (!decision.show || m_homePopupShowing || text == m_noticeClosedHere)
        co_return;
    const QString link = RemoteConfig::instance().text(QStringLiteral("home_popup_link"));
    bool canRedirect = false;
    if (!link.isEmpty()) {
        QCoro::Task<bool> check = canOpenLink(link);
        canRedirect = co_await std::move(check);
    }
    // The waits above may have outlasted the page, which the tree lookup and the dialog below
    // need.
    if (!mounted())
        co_return;
    // The popup's link goes through the navigation of the home screen's tree.
    const QPointer<const Navigation> navigation = navigationOf(m_page);
    m_homePopupShowing = true;
    AppDialogConfig config;
    config.title = translate(QStringLiteral("notice_home_title"));
    config.message = text;
    config.textAlign = Qt::AlignLeft;
    config.buttonLabel = translate(canRedirect ? QStringLiteral("popup_redirect") : QStringLiteral("popup_dismiss"));
    config.showCloseIcon = canRedirect;
    config.checkboxValue = m_noticeNotShowAgain;
    config.checkboxLabel = translate(QStringLiteral("not_show_again"));
    // The dialog holds this callback, so it gets a weak reference and cannot prolong the state's
    // life. The value it sets is read after the close to work out the new count.
    std::weak_ptr<HomePageState> weak = self;
    config.onCheckboxChanged = [weak](bool value) {
        if (auto state = weak.lock()) {
            state->m_noticeNotShowAgain = value;
            state->rebuild();
        }
    };
    const DialogOptions options{true, QStringLiteral("homePopup")};
    const AsyncResult<QVariant> closed = showAppDialog(m_page, std::move(config), options);
    const QVariant result = co_await closed;
    // Set before the write is awaited and before m_homePopupShowing falls, so a call arriving in
    // between or later is stopped by one of the two. From here on the page is not touched, hence
    // no further mounted() check.
    m_noticeClosedHere = text;
    co_await secureWrite(noticeKey, text);
    m_homePopupShowing = false;
    m_homeNoticePopupCount = homePopupCountAfterClose(m_homeNoticePopupCount, limit, m_noticeNotShowAgain);
    if (m_preferences)
        co_await m_preferences->prefsSetInt(countKey, m_homeNoticePopupCount);
    // The link opens only on an answer that is a bool and true; any other answer, an invalid
    // QVariant included, ends here.
    if (canRedirect && result.typeId() == QMetaType::Bool && result.toBool()) {
        LaunchOptions launch;
        launch.type = QStringLiteral("launch_url_home_notice");
        launch.trust = LinkTrust::Service;
        co_await launchExternal(navigation, link, launch);
    }
}

void HomePageState::showExpiryNotice()
{
    UserModel *model = users();
    if (!model || !model->user() || !mounted())
        return;
    const std::optional<qint64> days =
        expiryNoticeDays(model->isSignedIn(), model->user()->type, model->remainingPlanTime().count());
    if (!days)
        return;
    const QString text = translate(QStringLiteral("expiry_notice"), std::nullopt,
                                   {{QStringLiteral("days"), QString::number(*days)}});
    if (MessageBar *bar = MessageBar::post(m_page, text, kExpiryNoticeMs)) {
        bar->setObjectName(QStringLiteral("expiryNotice"));
        bar->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(kExpiryNoticeRed.name(QColor::HexRgb)));
    }
}

void HomePageState::showVpnAccessErrorDialog()
{
    if (!mounted() || !m_vpn)
        return;
    const std::optional<QString> code = m_vpn->accessCode();
    if (!accessRefusalToShow(code))
        return;
    // The qualifier is needed because this member hides the free function of the same name. The
    // code has a value here, as accessRefusalToShow turns down an empty optional.
    app::showVpnAccessErrorDialog(m_page, *code);
}

bool accessRefusalToShow(const std::optional<QString> &code)
{
    if (!code || *code == QLatin1String("0"))
        return false;
    // With the helper back-end, "cannot reach the helper" at start is a helper not installed yet: the first
    // connect installs it after its own consent prompt and reports what goes wrong then.
    return !(VpnController::helperMode() && *code == channels::kStatusHelperUnavailable);
}

}  // namespace mirrow::app
