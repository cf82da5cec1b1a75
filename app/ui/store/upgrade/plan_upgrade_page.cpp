/*
 * Draws the plan upgrade page from one PlanUpgradeState. Each change of that state or of the
 * language clears the content column and builds it again, so what must last belongs in the state
 * and not in the widgets. The column shows a refusal, a retry or the upgrade form, and the form's
 * controls call back into the state. The first build happens in the constructor, before the stores
 * are attached through the event loop. The upgrade button asks for a payment method and then sends
 * the order through the store model under a loading overlay.
 */
#include "plan_upgrade_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "api/access/access_model.h"
#include "api/field_map.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/store_providers.h"
#include "core/values/byte_size.h"
#include "store/store_model.h"
#include "ui/home/guest_dialogs.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/icon_engine.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/progress_spinner.h"
#include "ui/shell/widgets/scroll_hint_view.h"
#include "ui/store/payment/checkout_reply.h"
#include "ui/store/payment/payment_method_sheet.h"

namespace mirrow::app {
namespace {

constexpr int kUpgradeInset = 16;
constexpr int kUpgradeGap = 10;
constexpr int kHeadingPx = 20;
constexpr int kSmallPx = 12;
constexpr int kBadgePx = 30;
const QColor kVipOrange = QColor::fromRgba(0xFFFF9800);
const QColor kMinimumYellow = QColor::fromRgba(0xFFFBC02D);

// A pixel size of 0 keeps the label's default font size; the name becomes the object name by which
// the label can be found.
QLabel *upgradeText(const QString &text, int pixelSize, bool bold, const QColor &colour, const char *name)
{
    QLabel *label = plainLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    QFont font = label->font();
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    // HexArgb keeps the alpha channel, so kVipOrange is written as "#ffff9800".
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    return label;
}

// A negative flow stands for unlimited data, while 0 is formatted as a size like other values. One
// device takes the singular text; 0 or 3 take the plural.
QString sizeText(qint64 devices, qint64 flow)
{
    const QString deviceText = translate(devices == 1 ? QStringLiteral("plan_device") : QStringLiteral("plan_device_plural"),
                                         std::nullopt, {{QStringLiteral("count"), QString::number(devices)}});
    const QString data = flow < 0 ? translate(QStringLiteral("unlimited")) : formatByteSize(double(flow));
    return deviceText + QStringLiteral(",  ") + translate(QStringLiteral("plan_data"), std::nullopt, {{QStringLiteral("data"), data}});
}

QString planLabel(const Plan &plan)
{
    // Narrows the two spaces sizeText puts after its comma to one, so that the name, devices and
    // data are evenly separated. If the separator there changes, this search text must follow it.
    return plan.nameText() + QStringLiteral(", ") + sizeText(plan.link, plan.flow).replace(QStringLiteral(",  "), QStringLiteral(", "));
}

// The minimum as a decimal number: 1000 minor units read "10.0".
QString minimumText(MinorUnits minimum)
{
    const double major = double(minimum) / 100.0;
    QString text = QString::number(major, 'f', 2);
    // 1050 starts as "10.50" and loses one zero to read "10.5", while 1234 stays "12.34". The ".0"
    // test ends the loop while one decimal is left, so a whole amount never loses its point.
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QStringLiteral(".0")))
        text.chop(1);
    return text;
}

}  // namespace

PlanUpgradePage::PlanUpgradePage(PlanUpgradeArgs args, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("planUpgradePage"));
    // The state is a child of the page, so Qt deletes it with the page and the raw pointer stays
    // usable for the page's whole life.
    m_state = new PlanUpgradeState(std::move(args), this);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("planUpgradeContent"));
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(kUpgradeInset, kUpgradeInset, kUpgradeInset, kUpgradeInset);
    m_content->setSpacing(kUpgradeGap);
    m_frame = new PageFrame({.body = new ScrollHintView(content), .titleText = translate(QStringLiteral("plan_upgrade_title"))}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // A language change needs the same full rebuild as a state change, because texts are
    // translated only while the labels are being made.
    connect(m_state, &PlanUpgradeState::changed, this, &PlanUpgradePage::rebuild);
    connect(&LocaleModel::instance(), &Listenable::changed, this, &PlanUpgradePage::rebuild);
    connect(m_state, &PlanUpgradeState::accountRequired, this, [this] {
        // The signal may come more than once, but the dialog is opened only the first time. The
        // flag is set before the timer starts, so a second signal in the same turn is ignored too.
        if (m_accountAsked)
            return;
        m_accountAsked = true;
        QPointer<PlanUpgradePage> self(this);
        // The zero timer puts the dialog off until control is back in the event loop, so the code
        // that emitted the signal finishes first.
        QTimer::singleShot(0, this, [self] {
            if (self)
                detach(showAccountRequiredDialog(self, true));
        });
    });
    connect(m_state, &PlanUpgradeState::paymentOpen, this, [this](const QVariantMap &parameters) {
        // Asks for the top route to be replaced, so that the form does not remain underneath once
        // its payment is open.
        OpenRouteOptions replace;
        replace.params = parameters;
        replace.replaceTop = true;
        openRoute(QStringLiteral("paymentPending"), this, replace);
    });
    // The stores are those of the view tree the page is put into, which happens after it is built.
    QMetaObject::invokeMethod(this, &PlanUpgradePage::attachStores, Qt::QueuedConnection);
    // The queued call above cannot run before control returns to the event loop, so this first
    // build shows the state without any stores attached.
    rebuild();
}

void PlanUpgradePage::attachStores()
{
    m_state->attach({readStore<UserModel>(this), readStore<AccessModel>(this), readStore<StoreModel>(this)});
}

// Throws the column away and makes it again from the state. Code outside the build methods must
// not keep pointers to widgets of the column across a state change.
void PlanUpgradePage::rebuild()
{
    // The title sits in the frame, outside the column that is cleared, so its text has to be
    // translated separately.
    if (auto *title = m_frame->findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setText(translate(QStringLiteral("plan_upgrade_title")));
    clearLayout(m_content, true);
    // The old button belonged to the cleared column. The pointer stays null unless addUpgradeForm
    // runs to its end.
    m_upgrade = nullptr;
    // Shown only until a discount is known; later loads are marked by the small spinner beside the
    // amount due.
    if (m_state->loading() && !m_state->dynamicDiscount()) {
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("planUpgradeLoading"));
        // In Qt a range of 0 to 0 makes a busy indicator, which suits a load whose progress is not
        // known.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        m_content->addWidget(bar);
    }
    // At most one of the three is shown, and the order matters: a plan that cannot be upgraded
    // hides a failed discount, and a failed discount hides the form. If there is no order yet and
    // neither of the first two applies, the column holds no more than the loading bar.
    if (!m_state->upgradeable())
        addNotUpgradeable();
    else if (m_state->discountFailed())
        addDiscountFailed();
    else if (m_state->currentOrder())
        addUpgradeForm();
    // Takes up the spare height, which keeps the widgets above at the top instead of spread over
    // the page.
    m_content->addStretch(1);
}

void PlanUpgradePage::addNotUpgradeable()
{
    const Skin &skin = Skin::current();
    // Only an order whose state reads "disable" counts as expired. A missing order gets the
    // general explanation, which is why its presence is tested first.
    const bool expired = m_state->currentOrder() && m_state->currentOrder()->stateText() == QLatin1String("disable");
    QLabel *title = upgradeText(translate(QStringLiteral("plan_not_upgradeable")), kHeadingPx, true, skin.accent(), "planNotUpgradeable");
    title->setAlignment(Qt::AlignCenter);
    m_content->addWidget(title);
    if (expired) {
        QLabel *ended = upgradeText(translate(QStringLiteral("plan_expired_title")), 0, true, kFailureRed, "planUpgradeExpired");
        ended->setAlignment(Qt::AlignCenter);
        m_content->addWidget(ended);
    }
    QLabel *why = upgradeText(translate(expired ? QStringLiteral("plan_expired_msg") : QStringLiteral("plan_not_upgradeable_msg")), 0,
                              false, skin.textColour(), "planNotUpgradeableMsg");
    why->setAlignment(Qt::AlignCenter);
    m_content->addWidget(why);
    // The general case lists its own text first and the expired button's text as the next choice.
    auto *toStore = new QPushButton(expired ? translate(QStringLiteral("plan_expired_button"))
                                            : translateFirst({QStringLiteral("plan_not_upgradeable_button"), QStringLiteral("plan_expired_button")}));
    toStore->setObjectName(QStringLiteral("planUpgradeToStore"));
    applyButtonStyle(toStore, ButtonStyleName::Wide);
    // The handler captures nothing of the page and opens the store from the root view, as this
    // page is the one to be replaced.
    connect(toStore, &QPushButton::clicked, this, [] {
        OpenRouteOptions replace;
        replace.replaceTop = true;
        openRoute(QStringLiteral("store"), rootNavigatorKey().currentContext(), replace);
    });
    m_content->addWidget(toStore);
}

void PlanUpgradePage::addDiscountFailed()
{
    QLabel *failed = upgradeText(translate(QStringLiteral("plan_upgrade_discount_failed")), 0, true, kFailureRed,
                                 "planUpgradeDiscountFailed");
    failed->setAlignment(Qt::AlignCenter);
    m_content->addWidget(failed);
    auto *retry = new QPushButton(translate(QStringLiteral("retry")));
    retry->setObjectName(QStringLiteral("planUpgradeRetry"));
    applyButtonStyle(retry, ButtonStyleName::Wide);
    // Disabled during a load so that a tap cannot start a second refresh on top of it; a later
    // rebuild sets it afresh.
    retry->setEnabled(!m_state->loading());
    connect(retry, &QPushButton::clicked, this, [this] { detach(m_state->refreshUpgradeDiscount()); });
    m_content->addWidget(retry);
}

// Must be called only with a current order, since it is dereferenced without a check; rebuild
// makes sure of that. Without a target plan the form ends after the picker, leaving out the
// devices, amounts and upgrade button.
void PlanUpgradePage::addUpgradeForm()
{
    const Skin &skin = Skin::current();
    const Access &order = *m_state->currentOrder();
    m_content->addWidget(upgradeText(translate(QStringLiteral("plan_current")), kHeadingPx, true, skin.accent(), "planCurrentHeading"));
    m_content->addWidget(upgradeText(order.nameText(), 0, true, skin.textColour(), "planCurrentName"));
    m_content->addWidget(upgradeText(sizeText(order.link, order.flow), 0, false, skin.textColour(), "planCurrentSize"));
    const std::optional<Plan> &target = m_state->targetPlan();
    // The trade-in can be known before a target is picked, but formatPlanPrice takes a plan in any
    // case, so an empty plan is passed until then.
    const Plan emptyPlan = planFromJson({});
    const QString tradeIn = m_state->tradeIn() ? formatPlanPrice(target.value_or(emptyPlan), false, m_state->tradeIn())
                                               : translate(QStringLiteral("not_applicable"));
    m_content->addWidget(upgradeText(translate(QStringLiteral("plan_trade_in_amount"), std::nullopt, {{QStringLiteral("amount"), tradeIn}}),
                                     0, false, skin.textColour(), "planTradeIn"));
    m_content->addWidget(upgradeText(translate(QStringLiteral("plan_trade_in_amount_msg")), kSmallPx, false, skin.textColour(), "planTradeInMsg"));
    m_content->addWidget(upgradeText(translate(QStringLiteral("plan_new")), kHeadingPx, true, skin.accent(), "planNewHeading"));

    auto *picker = new QComboBox;
    giveListFrameASheet(picker);
    picker->setObjectName(QStringLiteral("planUpgradePicker"));
    picker->setEnabled(!m_state->loading());
    // Stays -1, which leaves the box without a current item, when the state has no target or its
    // id is not among the plans.
    int selected = -1;
    for (const Plan &plan : m_state->plans()) {
        const QColor badge = plan.isVip() ? kVipOrange : skin.accent();
        // Items are added in the order of the state's plans, one for each, because the handler
        // below uses the item's index to find the plan.
        picker->addItem(glyphIcon(plan.isVip() ? icons::kVipBadge : icons::kRegularBadge, badge),
                        planLabel(plan), plan.pid.value_or(QString()));
        if (target && plan.id == target->id)
            selected = picker->count() - 1;
    }
    picker->setIconSize(QSize(kBadgePx, kBadgePx));
    picker->setCurrentIndex(selected);
    // QComboBox emits activated only for a choice made by the user. A signal for each index change
    // could also fire when a rebuild restores the selection, and would then select the plan again.
    connect(picker, &QComboBox::activated, this, [this](int index) {
        // Checked against the list as it is now, because it may have become shorter since the
        // picker was filled.
        if (index >= 0 && index < m_state->plans().size())
            m_state->selectUpgradePlan(m_state->plans().at(index));
    });
    m_content->addWidget(picker);
    if (!target)
        return;

    auto *devices = new QWidget;
    devices->setObjectName(QStringLiteral("planUpgradeDevices"));
    auto *row = new QHBoxLayout(devices);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the label the spare width, which pushes the two buttons and the count
    // to the right edge.
    row->addWidget(upgradeText(translate(m_state->devices() == 1 ? QStringLiteral("checkout_device") : QStringLiteral("checkout_device_plural")),
                               0, false, skin.textColour(), "planUpgradeDevicesLabel"), 1);
    auto *minus = new QPushButton(QStringLiteral("−"));
    minus->setObjectName(QStringLiteral("planUpgradeMinus"));
    applyButtonStyle(minus, ButtonStyleName::Compact);
    // The limits are kept by the state: it says whether a step down or up is possible, and the
    // click handlers only pass on -1 or 1.
    minus->setEnabled(m_state->canStepDown());
    connect(minus, &QPushButton::clicked, this, [this] { m_state->stepUpgradeDevices(-1); });
    row->addWidget(minus);
    row->addWidget(upgradeText(QString::number(m_state->devices()), 0, true, skin.accent(), "planUpgradeDeviceCount"));
    auto *plus = new QPushButton(QStringLiteral("+"));
    plus->setObjectName(QStringLiteral("planUpgradePlus"));
    applyButtonStyle(plus, ButtonStyleName::Compact);
    plus->setEnabled(m_state->canStepUp());
    connect(plus, &QPushButton::clicked, this, [this] { m_state->stepUpgradeDevices(1); });
    row->addWidget(plus);
    m_content->addWidget(devices);

    // Read once, so that the total, the amount due and the payable flag shown below come from the
    // same calculation.
    const UpgradeAmounts amounts = m_state->amounts();
    m_content->addWidget(upgradeText(translate(QStringLiteral("plan_upgrade_total"), std::nullopt,
                                               {{QStringLiteral("amount"), formatPlanPrice(*target, false, amounts.total)}}),
                                     0, false, skin.textColour(), "planUpgradeTotal"));
    // With a service price the list becomes plan_upgrade_price_total, then
    // plan_upgrade_difference, so the second is the next choice; without one only the difference
    // text is asked for.
    QStringList dueKeys{QStringLiteral("plan_upgrade_difference")};
    if (m_state->servicePrice())
        dueKeys.prepend(QStringLiteral("plan_upgrade_price_total"));
    auto *dueRow = new QHBoxLayout;
    dueRow->addWidget(upgradeText(translateFirst(dueKeys, std::nullopt, {{QStringLiteral("amount"), formatPlanPrice(*target, false, amounts.due)}}),
                                  0, true, skin.textColour(), "planUpgradeDue"), 1);
    // Once a discount is known, rebuild no longer shows its bar, so this spinner is what tells the
    // user that the amount is being refreshed.
    if (m_state->loading())
        dueRow->addWidget(new ProgressSpinner(2, skin.accent(), 16));
    m_content->addLayout(dueRow);
    // The note is optional: a label is made only where the translation yields some text, so no
    // blank line is left otherwise.
    const QString checkoutMsg = translate(QStringLiteral("plan_upgrade_checkout_msg"), QString());
    if (!checkoutMsg.isEmpty())
        m_content->addWidget(upgradeText(checkoutMsg, kSmallPx, false, skin.textColour(), "planUpgradeCheckoutMsg"));
    // The same flag disables the button further down, so this line tells the user which minimum
    // the amount has to reach.
    if (!amounts.payable) {
        const QString minimum = translate(QStringLiteral("plan_upgrade_min_amount_msg"), QString(),
                                          {{QStringLiteral("amount"), minimumText(m_state->minimumAmount())}});
        m_content->addWidget(upgradeText(minimum, kSmallPx, false, kMinimumYellow, "planUpgradeMinimum"));
    }
    m_upgrade = new QPushButton(translate(QStringLiteral("upgrade")));
    m_upgrade->setObjectName(QStringLiteral("planUpgradeButton"));
    applyButtonStyle(m_upgrade, ButtonStyleName::Wide);
    m_upgrade->setMinimumSize(150, 50);
    m_upgrade->setEnabled(amounts.payable);
    connect(m_upgrade, &QPushButton::clicked, this, &PlanUpgradePage::onUpgradeTap);
    m_content->addWidget(m_upgrade);
}

void PlanUpgradePage::onUpgradeTap()
{
    QPointer<PlanUpgradePage> self(this);
    // The page is a parameter and not a capture, because the lambda object is destroyed at the end
    // of this statement while its coroutine still waits for the sheet. Afterwards the page may be
    // gone or no method chosen, and either ends the purchase without an order.
    detach([](QPointer<PlanUpgradePage> page) -> QCoro::Task<> {
        const std::optional<QString> method = co_await choosePaymentMethod(page);
        if (page && method)
            co_await page->payUpgrade(*method);
    }(self));
}

// Sends the order for the chosen target and shows the outcome. The user's sign-in is tested here,
// at the moment of paying, and not when the form is built.
QCoro::Task<> PlanUpgradePage::payUpgrade(QString method)
{
    UserModel *users = readStore<UserModel>(this);
    if (!users || !users->isSignedIn()) {
        co_await showAccountRequiredDialog(this);
        co_return;
    }
    QPointer<StoreModel> store = readStore<StoreModel>(this);
    // Copied, so that the order is built from one fixed plan even if the state changes its target
    // later.
    const std::optional<Plan> target = m_state->targetPlan();
    // Tested again although the button was enabled: while the payment sheet was open the state may
    // have started a load or lost its target.
    if (m_state->loading() || !target || !store)
        co_return;
    QPointer<PlanUpgradePage> self(this);
    // Taken before the wait because it is needed twice, in the order and again when the reply is
    // handled, and the state's order may differ by then.
    const std::optional<QString> fromOid =
        m_state->currentOrder() ? m_state->currentOrder()->oid : std::nullopt;
    const int devices = m_state->devices();
    FieldMap order;
    order.insert(QStringLiteral("pid"), target->pid.value_or(QString()));
    order.insert(QStringLiteral("currency"), QVariant());
    // Only the devices beyond the plan's own are sent: 5 devices on a plan with 3 give "2", while
    // 3 or fewer give "0", never a negative number.
    order.insert(QStringLiteral("link"), QString::number(devices > target->link ? devices - target->link : 0));
    // Without an order id the field is left out altogether instead of being sent empty.
    if (fromOid)
        order.insert(QStringLiteral("upgrading_from_oid"), *fromOid);

    const LoadingOverlayController overlay = newLoadingOverlayController();
    showLoadingOverlay(overlay, this);
    QString failure;
    bool failed = false;
    const std::optional<QJsonObject> reply = co_await store->payOrder(method, std::move(order), [&](std::exception_ptr error) {
        failed = true;
        failure = errorMessageOf(error).value_or(QString());
    });
    // The controller is held by this coroutine and not by the page, so the overlay can be
    // dismissed before the check whether the page still exists.
    dismissLoadingOverlay(overlay);
    if (!self)
        co_return;
    // The old order's id goes along with the reply. With neither a reply nor a reported error the
    // method ends without a message, and the form stays as it is.
    if (reply)
        handleCheckoutReply(reply->toVariantMap(), method, fromOid, self);
    else if (failed)
        co_await showCheckoutFailedDialog(self, failure);
}

}  // namespace mirrow::app
