/*
 * Shows the user's plan orders as rows and lets one be switched to. Once attach has handed over
 * the two stores, a change in either of them, or in the language, goes through
 * dependenciesChanged, which copies the order in use, redraws the rows and starts a refresh that
 * is due. A click on a row that may be chosen leads to confirmSwitch and then runSwitch, whose
 * reply updates the order in use and the device count. The rows are drawn from that state, so it
 * has to change before rebuild runs. The page wraps the section in a frame and attaches the stores
 * afterwards.
 */
#include "my_plans_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

#include "api/access/access_model.h"
#include "api/account/account_actions.h"
#include "api/api_client.h"
#include "api/session/flow_failure.h"
#include "api/session/user_model.h"
#include "core/analytics/analytics_service.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/router/store_providers.h"
#include "plan_time_texts.h"
#include "ui/home/home_dialogs.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/shell_dependencies.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/scroll_hint_view.h"

namespace mirrow::app {
namespace {

constexpr int kPlansHeadingPx = 26;
constexpr int kPlansLoadingHeight = 3;  // px, the thin bar while the accesses load
constexpr int kPlansGap = 8;            // px, between rows
constexpr int kPlansInset = 16;         // px, around the page's content
constexpr int kPlansSuccessIcon = 60;
const QString kStatusSection = QStringLiteral("user_status");

QLabel *plansText(const QString &text, bool bold, const QColor &colour, QWidget *parent = nullptr)
{
    QLabel *label = plainLabel(text, parent);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    return label;
}

// What a row shows for a value the service left out: a zero or a blank would read as a fact.
const QString kMissingValue = QStringLiteral("\u2014");

// An order allows at least one device: none means the service did not say.
QString devicesLine(qint64 devices)
{
    // Exactly 1 picks the singular key. Zero or less takes the plural one, with the dash in place
    // of the number.
    return translate(devices == 1 ? QStringLiteral("plan_device") : QStringLiteral("plan_device_plural"), std::nullopt,
                     {{QStringLiteral("count"), devices > 0 ? QString::number(devices) : kMissingValue}});
}

const QStringList kDaysKeys{QStringLiteral("plan_switch_days_remain_plus"), QStringLiteral("plan_switch_days_remain")};

// The days line of seconds the service told; without them the count is the dash.
QString daysLine(std::optional<qint64> seconds)
{
    if (seconds)
        return daysText(kDaysKeys, *seconds);
    // Fills the same placeholders as daysText, so either key can be used whole; the plus sign
    // stays empty because there is no remainder to hint at.
    return translateFirst(kDaysKeys, std::nullopt,
                          {{QStringLiteral("days"), kMissingValue},
                           {QStringLiteral("day_unit"), translate(QStringLiteral("day_unit"))},
                           {QStringLiteral("day_plus"), QString()}});
}

// The plan's name, else its plan id, else the dash.
QString planNameText(const Access &access)
{
    const QString name = access.nameText().trimmed();
    if (!name.isEmpty())
        return name;
    // A name of nothing but spaces was trimmed to empty above and lands here too, and so does a
    // plan id of spaces, which ends as the dash.
    const QString pid = access.pid.value_or(QString()).trimmed();
    return pid.isEmpty() ? kMissingValue : pid;
}

}  // namespace

MyPlansSection::MyPlansSection(PlansDependencies dependencies, bool heading, CardClock clock, QWidget *parent)
    : QWidget(parent), m_deps(dependencies), m_clock(std::move(clock)), m_heading(heading)
{
    setObjectName(QStringLiteral("myPlansSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kPlansGap);
    if (m_heading) {
        QLabel *title = plansText(translate(QStringLiteral("my_plan")), true, Skin::current().accent(), this);
        title->setObjectName(QStringLiteral("myPlansHeading"));
        QFont font = title->font();
        font.setPixelSize(kPlansHeadingPx);
        title->setFont(font);
        column->addWidget(title);
    }
    m_loading = new QProgressBar(this);
    m_loading->setObjectName(QStringLiteral("myPlansLoading"));
    // An empty range makes Qt draw a busy bar without a percentage.
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setFixedHeight(kPlansLoadingHeight);
    m_loading->setStyleSheet(QStringLiteral("QProgressBar{border:none;background:transparent;}"
                                            "QProgressBar::chunk{background:%1;}")
                                 .arg(Skin::current().accent().name()));
    column->addWidget(m_loading);
    m_loadingGap = new QWidget(this);
    m_loadingGap->setFixedHeight(kPlansLoadingHeight);
    column->addWidget(m_loadingGap);
    auto *rows = new QWidget(this);
    rows->setObjectName(QStringLiteral("myPlansRows"));
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(kPlansGap);
    column->addWidget(rows);
    connect(&LocaleModel::instance(), &Listenable::changed, this, &MyPlansSection::dependenciesChanged);
    // No store is attached yet, so this first pass draws the header row alone.
    dependenciesChanged();
}

void MyPlansSection::attach(UserModel *users, AccessModel *accesses)
{
    m_users = users;
    m_accesses = accesses;
    if (m_users)
        connect(m_users, &Listenable::changed, this, &MyPlansSection::dependenciesChanged);
    if (m_accesses)
        connect(m_accesses, &Listenable::changed, this, &MyPlansSection::dependenciesChanged);
    // The signals report later changes only; this call picks up what the stores already hold.
    dependenciesChanged();
}

// The pending order wins, so the mark moves as soon as a switch starts and falls back by itself
// when m_pendingPlan is reset.
QString MyPlansSection::selectedOrder() const { return m_pendingPlan.value_or(m_currentPlan.value_or(QString())); }

QRadioButton *MyPlansSection::radioOf(const QString &orderId) const
{
    // Rows a rebuild put away are hidden until they are deleted.
    for (QRadioButton *radio : findChildren<QRadioButton *>())
        if (radio->property("orderId").toString() == orderId && !radio->isHidden() && !radio->parentWidget()->isHidden())
            return radio;
    return nullptr;
}

void MyPlansSection::dependenciesChanged()
{
    const bool signedIn = m_users && m_users->isSignedIn();
    // The need is kept in a flag because the refresh may not be possible at this moment.
    // m_wasSignedIn starts false, so a user who is already signed in when the stores are attached
    // counts as a fresh sign-in. Later changes while signed in do not set the flag again.
    m_refreshDue = m_refreshDue || (!m_wasSignedIn && signedIn);
    m_wasSignedIn = signedIn;
    m_currentPlan = m_users && m_users->user() ? m_users->user()->oid : std::nullopt;
    rebuild();

    if (!m_refreshDue || !m_users)
        return;
    const std::shared_ptr<ApiClient> api = m_users->services().api;
    NeedsRefreshOptions ask;
    ask.useServerMark = false;
    // A status request in flight, or accesses loading: the refresh stays due for the next change.
    if (!api || !api->needsRefresh(kStatusSection, ask) || (m_accesses && m_accesses->refreshing()))
        return;
    RefreshUserOptions refresh;
    refresh.devices = true;
    // The section and the task are passed as parameters, not captured: parameters live in the
    // coroutine's frame, while the lambda object is gone before the reply arrives. The QPointer
    // tells whether the section still exists by then.
    detach([](QPointer<MyPlansSection> section, QCoro::Task<FlowOutcome<std::optional<User>>> refreshing) -> QCoro::Task<> {
        const FlowOutcome<std::optional<User>> outcome = co_await std::move(refreshing);
        // A failed refresh went the session's error way; the section keeps what it shows.
        if (!section || !outcome.value || !*outcome.value)
            co_return;
        const User &user = **outcome.value;
        // confirmSwitch compares this count with the chosen plan's allowance. It stays 0 until a
        // status reply or a finished switch sets it.
        section->m_boundDevices = int(user.tokens.size());
        section->m_currentPlan = user.oid;
        section->rebuild();
    }(QPointer<MyPlansSection>(this), settled(m_users->refreshUserStatus(std::move(refresh)))));
    if (m_accesses)
        detach(m_accesses->refreshAccesses(m_users->user() ? std::optional(m_users->user()->token) : std::nullopt));
    // Cleared once the requests have been started, whatever they bring back. A failed refresh is
    // therefore not repeated on the next change; it takes a sign-out followed by a sign-in to make
    // one due again.
    m_refreshDue = false;
}

// Draws everything anew from the current state instead of patching rows. Pointers to rows or
// radios must not be kept across a call; radioOf looks them up afresh.
void MyPlansSection::rebuild()
{
    const bool loading = m_accesses && m_accesses->refreshing();
    m_loading->setVisible(loading);
    m_loadingGap->setVisible(!loading);
    clearLayout(m_rows, true);

    const QColor text = Skin::current().textColour();
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("myPlansHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(plansText(translate(QStringLiteral("plan")), true, text));
    headerRow->addStretch(1);
    headerRow->addWidget(plansText(translate(QStringLiteral("pay_time")), true, text));
    m_rows->addWidget(header);
    if (!m_accesses)
        return;
    // Enabled rows come first, and the upgrade prompt, if there is one, goes directly under the
    // plan in use. The rows are made without a parent and get one when the layout takes them.
    for (const Access &access : m_accesses->enabledAccesses()) {
        m_rows->addWidget(planRow(access, true));
        if (m_currentPlan && access.oid == m_currentPlan)
            if (QWidget *prompt = m_deps.upgrades.planUpgradePrompt(access, m_users, nullptr))
                m_rows->addWidget(prompt);
    }
    for (const Access &access : m_accesses->disabledAccesses())
        m_rows->addWidget(planRow(access, false));
}

QWidget *MyPlansSection::planRow(const Access &access, bool enabled)
{
    const QString orderId = access.orderId();
    // A disabled access is not treated as the plan in use even if its order id matches, so it
    // stays red and gets the countdown branch below.
    const bool current = enabled && m_currentPlan && orderId == *m_currentPlan;
    const QColor colour = !enabled ? kFailureRed : current ? Skin::current().accent() : Skin::current().textColour();
    const QDateTime now = m_clock();
    // The plan in use and the disabled ones count down to their end; the others would start afresh. A
    // length of zero or no end is a value the service left out.
    std::optional<qint64> seconds;
    if (enabled && !current) {
        // For example, 2592000 seconds show as 30 days without a plus, since 2592000 / 86400
        // leaves no remainder. A value of 0 leaves `seconds` empty and the row shows the dash.
        if (access.time > 0)
            seconds = access.time;
    } else if (access.end && access.end->isValid()) {
        seconds = access.remainingSeconds(now);
    }

    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("planRow_") + orderId);
    row->setProperty("orderId", orderId);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *radio = new QRadioButton(row);
    // Qt's own exclusivity works among buttons of one parent, and here each radio sits in its own
    // row. The single mark comes from comparing every row's order with selectedOrder instead.
    radio->setAutoExclusive(false);
    radio->setProperty("orderId", orderId);
    radio->setChecked(orderId == selectedOrder());
    radio->setEnabled(enabled);
    radio->setStyleSheet(QStringLiteral("QRadioButton::indicator { width: 18px; height: 18px; } QRadioButton { color: %1; }")
                             .arg(colour.name()));
    QPalette palette = radio->palette();
    palette.setColor(QPalette::Highlight, colour);
    palette.setColor(QPalette::WindowText, colour);
    radio->setPalette(palette);
    line->addWidget(radio, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = plansText(planNameText(access), true, colour);
    name->setObjectName(QStringLiteral("planName"));
    texts->addWidget(name);
    QLabel *days = plansText(daysLine(seconds), false, colour);
    days->setObjectName(QStringLiteral("planDays"));
    texts->addWidget(days);
    QLabel *devices = plansText(devicesLine(access.link), false, colour);
    devices->setObjectName(QStringLiteral("planDevices"));
    texts->addWidget(devices);
    line->addLayout(texts, 1);
    // A missing or invalid payment time shows the "not applicable" text. Valid ones are converted
    // to local time first, so the day shown is the user's.
    const QString paid = access.paytime && access.paytime->isValid()
                             ? access.paytime->toLocalTime().toString(enabled ? QStringLiteral("yyyy/MM/dd") : QStringLiteral("yyyy-MM-dd"))
                             : translate(QStringLiteral("not_applicable"));
    QLabel *payTime = plansText(paid, true, colour);
    payTime->setObjectName(QStringLiteral("planPayTime"));
    line->addWidget(payTime, 0, Qt::AlignTop);

    if (enabled) {
        // The access is captured by value, because the loop's reference into the store's list may
        // no longer hold when the click comes. Qt has already flipped the radio before this
        // signal, which is why the handler sets it back first.
        connect(radio, &QRadioButton::clicked, this, [this, radio, access, current] {
            // The radios follow the plan in use (or the one being switched to), never the click itself.
            radio->setChecked(radio->property("orderId").toString() == selectedOrder());
            // The plan in use has nothing to switch to, and a second switch must not be offered
            // while one runs.
            if (!current && !m_switching)
                confirmSwitch(access);
        });
    }
    return row;
}

void MyPlansSection::confirmSwitch(const Access &chosen)
{
    ConfirmDialogConfig config;
    config.title = translate(QStringLiteral("plan_switch_title"));
    config.showCancel = true;
    // The warning appears when the chosen plan allows fewer devices than are bound: with 3 bound,
    // a plan for 2 warns and a plan for 3 leaves the body empty.
    QLabel *body = plainLabel(chosen.link < m_boundDevices ? translate(QStringLiteral("switch_plan_confirm_body")) : QString());
    body->setObjectName(QStringLiteral("planSwitchWarning"));
    body->setWordWrap(true);
    config.content = {body};
    QPointer<MyPlansSection> self(this);
    const QString orderId = chosen.orderId();
    detach([](AsyncResult<QVariant> answer, QPointer<MyPlansSection> section, QString order) -> QCoro::Task<> {
        const QVariant result = co_await answer;
        // An answer that is not a bool counts as a no, as does a section destroyed while the
        // dialog was open.
        if (!section || result.metaType() != QMetaType::fromType<bool>() || !result.toBool())
            co_return;
        // Has to be set before runSwitch, which reads the order from here and returns at once
        // without it.
        section->m_pendingPlan = order;
        co_await section->runSwitch();
    }(showConfirmDialog(this, std::move(config), {true, QStringLiteral("planSwitchDialog")}), self, orderId));
}

// Carries out the switch to m_pendingPlan. The section can be destroyed during the wait, so after
// it members are reached through `self`, and only once that has been checked.
QCoro::Task<> MyPlansSection::runSwitch()
{
    if (m_switching || !m_users || !m_pendingPlan)
        co_return;
    m_switching = true;
    // Redraws with the mark on the pending order while the request is still to be sent.
    rebuild();
    // Held in the coroutine's own frame, so the overlay can be dismissed even when the section is
    // gone.
    const LoadingOverlayController overlay = newLoadingOverlayController();
    showLoadingOverlay(overlay, this);
    QPointer<MyPlansSection> self(this);
    UserModel *users = m_users;
    auto switching = settled(switchPlan(*users, *m_pendingPlan));
    const FlowOutcome<User> outcome = co_await std::move(switching);
    // Logged for failed and dropped switches as well, since it comes before any look at the
    // outcome.
    detach(logAnalyticsEvent(QStringLiteral("switch_plan")));
    // Every end closes the overlay and the selection, a switch the session dropped (a status request in
    // flight, or a sign-in it no longer accepts) included.
    dismissLoadingOverlay(overlay);
    if (!self)
        co_return;
    // Clears the pending order, so the mark returns to the old plan for now. On success the new
    // order is stored next and a second rebuild moves the mark there; on failure the old plan
    // simply stays marked.
    self->endSwitch();
    if (outcome.value) {
        self->m_boundDevices = int(outcome.value->tokens.size());
        self->m_currentPlan = outcome.value->oid;
        self->rebuild();
        AppDialogConfig config;
        config.icon = new IconView(icons::kSuccessCheck, kPlansSuccessIcon, Skin::current().accent());
        config.title = translate(QStringLiteral("plan_switch_success_title"));
        showAppDialog(self, std::move(config), {true, QStringLiteral("planSwitchResultDialog")});
    } else if (outcome.failure) {
        // Reached only with a failure to report. An outcome with neither value nor failure ends
        // without a dialog.
        AppDialogConfig config;
        config.icon = skinErrorIcon();
        config.titleColor = kHomeErrorRed;
        config.title = translate(QStringLiteral("plan_switch_failed_title"));
        config.message = errorMessageOf(outcome.failure).value_or(QString());
        showAppDialog(self, std::move(config), {true, QStringLiteral("planSwitchResultDialog")});
    }
}

void MyPlansSection::endSwitch()
{
    m_switching = false;
    // Must precede the rebuild, because planRow asks selectedOrder, which prefers a pending order.
    m_pendingPlan.reset();
    rebuild();
}

MyPlansPage::MyPlansPage(TourRequests &tours, PlansDependencies dependencies, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("myPlansPage"));
    const bool framed = currentCardLook().plansAsFramedPage;
    // Either the section or the frame carries the title: a framed page sets its titleText below,
    // so the section's own heading is left out.
    m_section = new MyPlansSection(dependencies, !framed);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("myPlansContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kPlansInset, kPlansInset, kPlansInset, kPlansInset);
    column->addWidget(m_section);
    column->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageFrameConfig frame{.body = new ScrollHintView(content)};
    if (framed)
        frame.titleText = translate(QStringLiteral("my_plan"));
    else
        frame.hideAppBar = true;
    layout->addWidget(new PageFrame(std::move(frame), this));
    // The stores are those of the view tree the page is put into, which happens after it is built.
    QMetaObject::invokeMethod(
        this,
        [this, &tours] {
            // Runs from the event loop, so the page should be in its view tree by then. If the
            // page is destroyed first, Qt drops the call, as the page is its context object.
            // `tours` is captured by reference and must live until then.
            m_section->attach(readStore<UserModel>(this), readStore<AccessModel>(this));
            // Only the alias look has a plans tour: its plans are a page of their own from the bottom bar.
            if (dynamic_cast<const AliasSkin *>(&Skin::current()))
                tours.showProductTour(QStringLiteral("myPlans"));
        },
        Qt::QueuedConnection);
}

}  // namespace mirrow::app
