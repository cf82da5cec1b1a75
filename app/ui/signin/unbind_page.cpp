/*
 * Shows devices as rows of a grid and frees a device's slot, either by deleting its token or by
 * calling the login callback with its id. The constructor draws the rows it was given;
 * attachStores, queued for later, finds the user store and listens for account and language
 * changes. In account mode such a change may start refreshDevices, which replaces the rows with
 * those of the service. m_devices is the state behind the grid, and rebuild draws all cells anew
 * from it. The coroutines hold a QPointer to the page and test it after waiting, since the page
 * may be gone by then.
 */
#include "unbind_page.h"

#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/values/server_values.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/logs/caught.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
#include "signin_widgets.h"
#include "ui/home/guest_dialogs.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/progress_spinner.h"
#include "ui/shell/widgets/shown_items.h"

namespace mirrow::app {
namespace {

const QString kStatusSection = QStringLiteral("user_status");
// This page's own mark on a row: its position when the list was taken, so a row is found again after
// others were removed.
const QString kRowKey = QStringLiteral("__row");
const QString kLoadingKey = QStringLiteral("loading");
// Times before this are no real last use.
const QDateTime kEarliestLastUse(QDate(2000, 1, 1), QTime(0, 0));
constexpr int kNameSize = 15;
constexpr int kLineSize = 13;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 35;
constexpr int kSpinnerSize = 20;
constexpr qreal kSpinnerStroke = 2;
constexpr int kLoadingBarHeight = 3;
constexpr int kCellInset = 8;

bool statusInFlight()
{
    // Without a ready client no request counts as running.
    const std::shared_ptr<ApiClient> api = ServiceLocator::instance().getIfReady<ApiClient>();
    return api && api->marks().isInFlight(kStatusSection);
}

QLabel *cellLine(const QString &text, int pixelSize, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont(pixelSize, bold));
    useSkinTextColour(label);
    // An empty line keeps the height of a written one.
    label->setMinimumHeight(label->fontMetrics().height());
    return label;
}

QString textOf(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

}  // namespace

QString deviceLastUsedText(const QVariant &lastUsed)
{
    const std::optional<QString> written =
        lastUsed.isValid() && !lastUsed.isNull() ? std::optional(lastUsed.toString()) : std::nullopt;
    const std::optional<QDateTime> time = parseServerTime(written);
    QString key = QStringLiteral("device_last_used");
    // A readable time in mid-1999 takes the "_unavailable" key but is still passed as `last_used`;
    // only a missing or unreadable one leaves the placeholder empty.
    if (!time || *time < kEarliestLastUse)
        key += QStringLiteral("_unavailable");
    const QString shown = time ? time->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
    return translate(key, QString(), {{QStringLiteral("last_used"), shown}});
}

UnbindPage::UnbindPage(std::optional<QVariantList> tokens, std::optional<LoginCallback> login, QWidget *parent)
    : QWidget(parent), m_login(std::move(login))
{
    setObjectName(QStringLiteral("unbindPage"));
    if (tokens) {
        for (const QVariant &token : std::as_const(*tokens)) {
            QVariantMap device = token.toMap();
            // The size before the append is the key, so the rows get 0, 1, 2 in list order.
            device.insert(kRowKey, int(m_devices.size()));
            m_devices.append(device);
        }
    }

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("unbindScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(0);
    m_loadingBar = new QProgressBar(content);
    m_loadingBar->setObjectName(QStringLiteral("unbindLoading"));
    // An empty range makes QProgressBar show a busy animation instead of a percentage.
    m_loadingBar->setRange(0, 0);
    m_loadingBar->setTextVisible(false);
    m_loadingBar->setFixedHeight(kLoadingBarHeight);
    m_loadingBar->hide();
    column->addWidget(m_loadingBar);
    m_table = new QWidget(content);
    m_table->setObjectName(QStringLiteral("deviceTable"));
    m_grid = new QGridLayout(m_table);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(kCellInset);
    m_grid->setVerticalSpacing(0);
    m_grid->setColumnStretch(0, 1);
    column->addWidget(m_table);
    column->addStretch(1);
    scroll->setWidget(content);

    m_frame = new PageFrame({.body = scroll, .titleText = translate(QStringLiteral("device_unbind_title"))});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->watchScrolling();
    rebuild();
    // Queued, so that the stores are looked up only after the constructor has returned and the
    // page can have been put into its view tree.
    QMetaObject::invokeMethod(this, &UnbindPage::attachStores, Qt::QueuedConnection);
}

UnbindPage::~UnbindPage() = default;

void UnbindPage::attachStores()
{
    m_users = readStore<UserModel>(this);
    // The cells hold text translated when they were built, so a language change needs a rebuild
    // just as an account change does.
    const auto changed = [this] {
        rebuild();
        dependenciesChanged();
    };
    if (m_users)
        connect(m_users, &Listenable::changed, this, changed);
    connect(&LocaleModel::instance(), &Listenable::changed, this, changed);
    // Called once by hand for the account state that already holds now, for which no change signal
    // will come.
    dependenciesChanged();
}

void UnbindPage::dependenciesChanged()
{
    // The device page of a sign-in shows the list it was given and never asks for an account.
    if (signInMode())
        return;
    const bool signedIn = m_users && m_users->isSignedIn();
    // Only the step from signed out to signed in makes a refresh due. m_wasSignedIn starts as
    // false, so a page opened by a signed-in user gets one on the first call; later changes with
    // the user still signed in add none.
    m_refreshDue = m_refreshDue || (!m_wasSignedIn && signedIn);
    m_wasSignedIn = signedIn;
    if (!signedIn) {
        // The zero timer lets the running change notification finish before the dialog opens from
        // the event loop.
        QPointer<UnbindPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                detach(showAccountRequiredDialog(self, true));
        });
        return;
    }
    if (!m_refreshDue)
        return;
    NeedsRefreshOptions ask;
    ask.useServerMark = false;
    const std::shared_ptr<ApiClient> api = ServiceLocator::instance().getIfReady<ApiClient>();
    // A status request is running: the refresh stays due for the next change.
    if (api && !api->needsRefresh(kStatusSection, ask))
        return;
    detach(refreshDevices());
    // Later account or language changes start no further refresh, even if this one fails; the flag
    // is set again only by a new sign-in.
    m_refreshDue = false;
}

QCoro::Task<> UnbindPage::refreshDevices()
{
    QPointer<UnbindPage> self(this);
    QPointer<UserModel> users = m_users;
    if (!users)
        co_return;
    RefreshUserOptions options;
    options.devices = true;
    auto refreshing = users->refreshUserStatus(std::move(options));
    m_loadingBar->setVisible(statusInFlight());
    // settled hands a failure back as a value, so it is read from the outcome below instead of
    // being thrown at the co_await.
    auto freshSettling = settled(std::move(refreshing));
    auto freshOutcome = co_await freshSettling;
    // The outcome wraps an optional user in another optional; this flattens them, so a missing
    // outcome and a missing user both end as nullopt.
    std::optional<User> fresh = freshOutcome.value.value_or(std::nullopt);
    std::exception_ptr failure = freshOutcome.failure;
    if (!self)
        co_return;
    m_loadingBar->setVisible(statusInFlight());
    if (failure) {
        // Without a fresh list the page has nothing to offer: it waits until the failure dialog is
        // closed and then closes itself. An exception from the dialog is only logged, so the page
        // closes in that case too.
        const AsyncResult<QVariant> closed = showSigninFailure(
            this, QString(), errorMessageOf(failure).value_or(QString()), QStringLiteral("deviceRefreshFailedDialog"));
        try {
            co_await closed;
        } catch (...) {
            logCaught(QStringLiteral("Refreshing the bound devices"));
        }
        // Tested again because the page may have been destroyed while the dialog was open.
        if (self)
            popPageOf(self);
        co_return;
    }
    if (!fresh)
        co_return;
    m_devices.clear();
    for (const QJsonObject &token : shownItems(fresh->tokens)) {
        QVariantMap device = token.toVariantMap();
        device.insert(kRowKey, int(m_devices.size()));
        m_devices.append(device);
    }
    rebuild();
}

void UnbindPage::rebuild()
{
    retitle(m_frame, translate(QStringLiteral("device_unbind_title")));
    m_loadingBar->setVisible(statusInFlight());
    clearLayout(m_grid, true);
    const QColor accent = Skin::current().accent();
    auto *device = cellLine(translate(QStringLiteral("device")), kNameSize, true, m_table);
    auto *actions = cellLine(translate(QStringLiteral("device_actions")), kNameSize, true, m_table);
    actions->setAlignment(Qt::AlignCenter);
    m_grid->addWidget(device, 0, 0);
    m_grid->addWidget(actions, 0, 1);
    // Grid row 0 is the header, and each device takes two grid rows, a line and its cells: the
    // first device uses rows 1 and 2, the second 3 and 4.
    int gridRow = 1;
    for (int row = 0; row < m_devices.size(); ++row) {
        auto *line = new QFrame(m_table);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(cssColour(accent)));
        m_grid->addWidget(line, gridRow++, 0, 1, 2);
        m_grid->addWidget(deviceCell(m_devices[row]), gridRow, 0);
        m_grid->addWidget(actionCell(row, m_devices[row]), gridRow++, 1, Qt::AlignCenter);
    }
}

QWidget *UnbindPage::deviceCell(const QVariantMap &device) const
{
    auto *cell = new QWidget(m_table);
    cell->setObjectName(QStringLiteral("deviceCell"));
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, kCellInset, 0, kCellInset);
    column->setSpacing(2);
    const QString name = textOf(device.value(QStringLiteral("device_name")));
    column->addWidget(
        cellLine(name.isEmpty() ? translate(QStringLiteral("unknown_device")) : name, kNameSize, true, cell));
    column->addWidget(cellLine(textOf(device.value(QStringLiteral("device_model"))), kLineSize, false, cell));
    const QString platform = textOf(device.value(QStringLiteral("platform")));
    // The platform's name is itself a translation key. Without a platform the version is left out
    // as well, and the empty line keeps its height, so cells stay equally tall.
    const QString platformLine = platform.isEmpty() ? QString()
                                                    : translate(platform) + QLatin1Char(' ') +
                                                          textOf(device.value(QStringLiteral("device_os_version")));
    column->addWidget(cellLine(platformLine, kLineSize, false, cell));
    column->addWidget(cellLine(deviceLastUsedText(device.value(QStringLiteral("last_used"))), kLineSize, false, cell));
    return cell;
}

QWidget *UnbindPage::actionCell(int row, const QVariantMap &device)
{
    // The second test keeps rows without a device id from passing as the current device when the
    // app's own id is empty. The current device gets a label instead of a button, so it cannot be
    // unbound from its row.
    if (textOf(device.value(QStringLiteral("device"))) == AppIdentity::device() && !AppIdentity::device().isEmpty()) {
        QLabel *current = cellLine(translate(QStringLiteral("current_device")), kLineSize, true, m_table);
        current->setObjectName(QStringLiteral("currentDevice"));
        current->setAlignment(Qt::AlignCenter);
        return current;
    }
    // The spinner takes the button's place, so a row that is waiting offers nothing to tap a
    // second time.
    if (device.value(kLoadingKey).toBool()) {
        auto *spinner = new ProgressSpinner(kSpinnerStroke, Skin::current().accent(), kSpinnerSize, m_table);
        spinner->setObjectName(QStringLiteral("unbindProgress"));
        spinner->setFixedSize(kSpinnerSize, kSpinnerSize);
        return spinner;
    }
    auto *button = new QPushButton(translate(QStringLiteral("unbind")), m_table);
    button->setObjectName(QStringLiteral("unbindButton"));
    button->setFont(textFont(kLineSize, true));
    button->setMinimumSize(kButtonWidth, kButtonHeight);
    applyButtonStyle(button, ButtonStyleName::Outlined);
    // The click keeps the row's key, not its position, which is looked up at the time of the
    // click. After the row with key 0 is removed from 0, 1, 2, the button with key 2 finds
    // position 1.
    const int key = device.value(kRowKey).toInt();
    connect(button, &QPushButton::clicked, this, [this, key] { unbind(rowOf(QString::number(key))); });
    Q_UNUSED(row);
    return button;
}

int UnbindPage::rowOf(const QString &key) const
{
    for (int row = 0; row < m_devices.size(); ++row)
        if (m_devices[row].value(kRowKey).toString() == key)
            return row;
    // The key's row is gone; callers must test for this before indexing m_devices.
    return -1;
}

void UnbindPage::setLoading(const QString &key, bool loading)
{
    const int row = rowOf(key);
    if (row < 0)
        return;
    m_devices[row].insert(kLoadingKey, loading);
    rebuild();
}

void UnbindPage::unbind(int row)
{
    if (row < 0 || row >= m_devices.size())
        return;
    // The coroutines get the key because positions may shift while they wait for the service.
    const QString key = m_devices[row].value(kRowKey).toString();
    const QString id = textOf(m_devices[row].value(QStringLiteral("id")));
    if (!signInMode() && statusInFlight()) {
        // The service takes one status request at a time: the tap waits for the running one to end.
        return;
    }
    setLoading(key, true);
    if (signInMode())
        detach(signInInPlaceOf(key));
    else
        detach(removeDevice(key, id));
    // Logged when the attempt starts, whatever its result; nothing waits for the event to be sent.
    detach(logAnalyticsEvent(
        QStringLiteral("device_unbind"),
        {{QStringLiteral("type"), signInMode() ? QStringLiteral("max reached") : QStringLiteral("user action")}}));
}

// Both strings are taken by value, since the coroutine still needs them after its caller has
// returned.
QCoro::Task<> UnbindPage::removeDevice(QString key, QString id)
{
    QPointer<UnbindPage> self(this);
    QPointer<UserModel> users = m_users;
    if (!users)
        co_return;
    DeleteDeviceTokenOptions options;
    options.tid = id;
    auto removing = settled(users->deleteDeviceToken(std::move(options)));
    const auto removed = co_await removing;
    const std::exception_ptr failure = removed.failure;
    if (!self)
        co_return;
    if (failure) {
        // Clearing the mark brings the row's button back, so the user can try again.
        setLoading(key, false);
        // The title says it all: the device stays where it was, whatever reason the service gave.
        showSigninFailure(this, translate(QStringLiteral("unbind_error_title")), QString(), QStringLiteral("unbindFailedDialog"));
        co_return;
    }
    if (!removed.value)
        co_return;
    // Looked up only now, because other rows may have been removed during the wait.
    const int at = rowOf(key);
    if (at >= 0)
        m_devices.removeAt(at);
    // The stored user's device count follows the list: with three rows and one removed it becomes
    // 2. The change is made on a copy and handed back through setSession.
    if (m_users && m_users->user()) {
        std::optional<User> user = m_users->user();
        user->deviceCount = int(m_devices.size());
        m_users->setSession(user);
    }
    rebuild();
}

QCoro::Task<> UnbindPage::signInInPlaceOf(QString key)
{
    QPointer<UnbindPage> self(this);
    const int row = rowOf(key);
    const QString id = row >= 0 ? textOf(m_devices[row].value(QStringLiteral("id"))) : QString();
    // Needs sign-in mode, as m_login is dereferenced untested. The callback is copied into the
    // coroutine because the page, and m_login with it, may be destroyed while the sign-in runs.
    const LoginCallback login = *m_login;
    try {
        auto signingIn = login.call(id);
        co_await signingIn;
    } catch (...) {
        // What the attempt shows is the login page's; the row only ends its wait.
        logCaught(QStringLiteral("Signing in in place of a bound device"));
    }
    if (self)
        setLoading(key, false);
}

}  // namespace mirrow::app
