/*
 * Shows a user's coupons and store credits on two tabs and opens the store or the gift poster from
 * their entries. Construction only keeps the arguments; the first show event finds the user store,
 * builds the widgets, connects the signals and calls followUser for the first fill. After that, a
 * change of the user store runs followUser again, which starts new fetches only when the signed-in
 * user id has changed, and refills both lists. The lists are not patched: the fill methods empty
 * their layout and create the entries again.
 */
#include "coupon_center_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "api/account/vouchers.h"
#include "api/api_client.h"
#include "api/session/user_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/router/route_extra_codec.h"
#include "core/router/store_providers.h"
#include "coupon_cards.h"
#include "coupon_texts.h"
#include "store/store_model.h"
#include "store_credit_redeem_card.h"
#include "ui/account/ask_guest_to_sign_in.h"
#include "ui/home/guest_dialogs.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/shown_items.h"
#include "ui/store/coupons/store_credit_redemption.h"

namespace mirrow::app {
namespace {

const QString kCouponListSection = QStringLiteral("user_coupons");
const QString kCreditListSection = QStringLiteral("store_credits");

// A section counts as idle when the user store or its api is missing, so an empty list then shows
// its text and no progress bar.
bool sectionInFlight(const UserModel *users, const QString &section)
{
    return users && users->services().api && users->services().api->marks().isInFlight(section);
}

QProgressBar *listProgress(QWidget *parent)
{
    QProgressBar *bar = thinProgressBar(parent);
    bar->setObjectName(QStringLiteral("couponCenterLoading"));
    return bar;
}

QLabel *emptyText(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setObjectName(QStringLiteral("couponCenterEmpty"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(16, 40, 16, 40);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(Skin::current().textColour())));
    return label;
}

// Returns the scroll area and, through column, the layout to fill. The area resizes its content to
// its own width, so the entries wrap and do without the horizontal bar switched off here.
QScrollArea *scrollingColumn(QVBoxLayout **column, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(area);
    content->setObjectName(QStringLiteral("couponCenterList"));
    // The skin's page background shows through the lists.
    area->setStyleSheet(QStringLiteral("QScrollArea, QWidget#couponCenterList { background: transparent; }"));
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(12, 8, 12, 12);
    (*column)->setSpacing(10);
    // The layout has to be on the content before setWidget, or the content would not show up.
    area->setWidget(content);
    return area;
}

}  // namespace

CouponCenterArgs CouponCenterArgs::fromRouteParameters(const QVariantMap &parameters)
{
    CouponCenterArgs args;
    // A missing or unreadable tab reads as 0 before couponCenterTab puts it within bounds. A
    // missing or null code leaves args.code at its default, while an empty string is still passed
    // on.
    args.tab = couponCenterTab(parameters.value(QStringLiteral("tab")).toLongLong());
    const QVariant code = parameters.value(QStringLiteral("code"));
    if (code.isValid() && !code.isNull())
        args.code = code.toString();
    return args;
}

CouponCenterPage::CouponCenterPage(CouponCenterArgs args, QWidget *parent) : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("CouponCenterPage"));
    // A page built by hand gets the same bounds as one built from a route.
    m_args.tab = couponCenterTab(m_args.tab);
}

// Until the first show event there is no tab bar, so the tab the page will open on is reported.
int CouponCenterPage::currentTab() const { return m_tabs ? m_tabs->currentIndex() : m_args.tab; }

namespace {

// The shown ones: a list being replaced hides its old entries until they are deleted.
template <typename Entry>
QList<Entry *> shownEntries(const QWidget *page)
{
    // isHidden asks for the entry's own flag, not whether it is on screen, so the entries of the
    // tab behind the current one are found too.
    QList<Entry *> shown;
    for (Entry *entry : page->findChildren<Entry *>())
        if (!entry->isHidden())
            shown.append(entry);
    return shown;
}

}  // namespace

QList<CouponCard *> CouponCenterPage::couponCards() const { return shownEntries<CouponCard>(this); }
QList<StoreCreditItem *> CouponCenterPage::creditItems() const { return shownEntries<StoreCreditItem>(this); }

void CouponCenterPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // The stores are in reach once the page is in the view tree.
    m_users = readStore<UserModel>(this);
    // Comes before the connections and followUser, which use the tab bar, the redeem card and the
    // list layouts without null checks.
    build();
    if (m_users)
        connect(m_users, &Listenable::changed, this, &CouponCenterPage::followUser);
    // The entries take their translated texts when they are created, so a new language means
    // building both lists again.
    connect(&localeModelOf(this), &Listenable::changed, this, [this] {
        m_tabs->setTabText(kCouponsTab, translate(QStringLiteral("coupons_tab")));
        m_tabs->setTabText(kStoreCreditTab, translate(QStringLiteral("store_credit_tab")));
        m_redeem->refreshTexts();
        fillCoupons();
        fillCredits();
    });
    followUser();
}

void CouponCenterPage::build()
{
    const Skin &skin = Skin::current();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabs = pageTabBar(skin, {translate(QStringLiteral("coupons_tab")), translate(QStringLiteral("store_credit_tab"))}, body);
    m_tabs->setObjectName(QStringLiteral("couponCenterTabs"));
    column->addWidget(m_tabs);
    m_views = new QStackedWidget(body);
    // The pages are added in the order of the tabs, because a tab index is used directly as a page
    // index below. m_views has to exist by now, as both builders use it as the parent.
    m_views->addWidget(buildCouponsTab());
    m_views->addWidget(buildCreditsTab());
    column->addWidget(m_views, 1);
    // Both are set by hand, ahead of the connection, so that choosing the opening tab does not
    // clear the focus of whatever widget has it.
    m_tabs->setCurrentIndex(m_args.tab);
    m_views->setCurrentIndex(m_args.tab);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_views->setCurrentIndex(index);
        // Leaving the store-credit tab closes the redeem field's keyboard.
        if (index != kStoreCreditTab)
            if (QWidget *focused = QApplication::focusWidget())
                focused->clearFocus();
    });

    PageFrameConfig config;
    config.body = body;
    config.titleText = translate(QStringLiteral("coupon_center_title"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageFrame(std::move(config), this));
}

QWidget *CouponCenterPage::buildCouponsTab() { return scrollingColumn(&m_coupons, m_views); }

QWidget *CouponCenterPage::buildCreditsTab()
{
    const Skin &skin = Skin::current();
    QVBoxLayout *column = nullptr;
    QScrollArea *area = scrollingColumn(&column, m_views);
    QWidget *content = area->widget();

    StoreCreditRedeemCard::Services services;
    // The card's callbacks hold the page weakly and, once it is gone, answer as for a signed-out
    // user of type "free".
    QPointer<CouponCenterPage> self(this);
    services.signedIn = [self] { return self && self->m_users && self->m_users->isSignedIn(); };
    services.userType = [self] {
        return self && self->m_users && self->m_users->user() ? self->m_users->user()->type : QStringLiteral("free");
    };
    services.showAccountRequired = [self] {
        if (self)
            detach(showAccountRequiredDialog(self));
    };
    QPointer<StoreModel> store = readStore<StoreModel>(this);
    // code and callbacks are taken by value because a coroutine keeps its value parameters while
    // suspended, whereas references could dangle.
    services.redeem = [store](QString code, RedeemStoreCreditCallbacks callbacks) -> QCoro::Task<> {
        if (!store) {
            // Without the store model nothing can be sent; the card still hears that the attempt ended.
            if (callbacks.onDone)
                callbacks.onDone();
            co_return;
        }
        co_await redeemStoreCredit(*store, std::move(code), std::move(callbacks));
    };
    m_redeem = new StoreCreditRedeemCard(m_args.code, std::move(services), content);
    column->addWidget(m_redeem);
    column->addWidget(insetDivider(content));

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconView(icons::kGiftCard, 20, skin.accent(), content));
    QLabel *title = plainLabel(translate(QStringLiteral("store_credit_my_cards_title")), content);
    title->setObjectName(QStringLiteral("storeCreditCardsTitle"));
    title->setFont(textFont(16, true));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(skin.textColour())));
    header->addWidget(title, 1);
    m_count = plainLabel(content);
    m_count->setObjectName(QStringLiteral("storeCreditCount"));
    m_count->setFont(textFont(12, true));
    m_count->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 2px 10px;")
                               .arg(cssColour(skin.accent()), cssColour(skin.values().compactLabel)));
    header->addWidget(m_count);
    column->addLayout(header);

    m_info = plainLabel(content);
    m_info->setObjectName(QStringLiteral("storeCreditInfo"));
    m_info->setWordWrap(true);
    m_info->setContentsMargins(10, 8, 10, 8);
    m_info->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px;")
                              .arg(cssColour(skin.values().tileFill), cssColour(skin.textColour())));
    column->addWidget(m_info);

    // The cards get an inner widget with a layout of its own, so clearing m_credits in fillCredits
    // leaves the redeem card, the header and the info text alone. The stretch after it also
    // survives a refill.
    auto *list = new QWidget(content);
    m_credits = new QVBoxLayout(list);
    m_credits->setContentsMargins(0, 0, 0, 0);
    m_credits->setSpacing(8);
    column->addWidget(list);
    column->addStretch(1);
    return area;
}

void CouponCenterPage::followUser()
{
    // nullopt stands for nobody signed in or no user record. A signed-in user without a uid
    // becomes an empty string, which still differs from nullopt and so still triggers a fetch.
    const std::optional<QString> uid =
        m_users && m_users->isSignedIn() && m_users->user() ? std::optional(m_users->user()->uid.value_or(QString())) : std::nullopt;
    const std::optional<QString> previous = m_lastUid;
    // Stored before the calls below, so a change signal raised from within them finds the same id
    // and starts no second fetch. Going from "a" to "a" only refills the lists, "a" to "b"
    // fetches, and a sign-out resets the id, so "a" signing in again fetches too.
    m_lastUid = uid;
    if (!uid) {
        askGuestToSignIn(this);
    } else if (uid != previous) {
        detach(refreshCoupons(*m_users));
        detach(refreshStoreCredits(*m_users));
    }
    m_redeem->refreshTexts();
    // Filled after the fetches are started, so an empty list whose section is already marked in
    // flight shows the progress bar and not the empty text.
    fillCoupons();
    fillCredits();
}

void CouponCenterPage::fillCoupons()
{
    clearLayout(m_coupons, true);
    const QList<Coupon> unused = m_users ? m_users->unusedCoupons() : QList<Coupon>();
    const QList<Coupon> used = m_users ? m_users->usedCoupons() : QList<Coupon>();
    QWidget *content = m_coupons->parentWidget();
    // The bar or the empty text appears only with no coupons at all; during a later fetch the
    // known coupons stay in view.
    if (unused.isEmpty() && used.isEmpty()) {
        if (sectionInFlight(m_users, kCouponListSection))
            m_coupons->addWidget(listProgress(content));
        else
            m_coupons->addWidget(emptyText(translate(QStringLiteral("coupons_empty_msg")), content));
    }
    // Usable ones first, so a cut list keeps them.
    for (const Coupon &coupon : shownItems(unused + used))
        m_coupons->addWidget(new CouponCard(coupon, [this](const QString &code) { useCoupon(code); }, content));
    // Added anew with each fill, since the clearing above empties the whole layout; it keeps a
    // short list at the top.
    m_coupons->addStretch(1);
}

void CouponCenterPage::fillCredits()
{
    clearLayout(m_credits, true);
    const QList<StoreCredit> credits = m_users ? m_users->storeCredits() : QList<StoreCredit>();
    // Counted over the full list and not over what shownItems returns, so it need not match the
    // number of cards below.
    m_count->setText(translate(QStringLiteral("store_credits_count"), std::nullopt,
                               {{QStringLiteral("count"), QString::number(redeemableCreditCount(credits))}}));
    const QString info = translate(QStringLiteral("store_credit_info_msg"), QString());
    m_info->setText(info);
    // Without a text the label would remain as an empty tinted box.
    m_info->setVisible(!info.isEmpty());
    QWidget *list = m_credits->parentWidget();
    if (credits.isEmpty()) {
        if (sectionInFlight(m_users, kCreditListSection))
            m_credits->addWidget(listProgress(list));
        else
            m_credits->addWidget(emptyText(translate(QStringLiteral("store_credit_empty_msg")), list));
    }
    for (const StoreCredit &credit : shownItems(credits))
        m_credits->addWidget(new StoreCreditItem(
            credit, [this](const StoreCredit &card) { openGiftPoster(QVariant::fromValue(card)); }, list));
}

void CouponCenterPage::useCoupon(const QString &code)
{
    OpenRouteOptions options;
    options.params = QVariantMap{{QStringLiteral("coupon"), code}};
    openRoute(QStringLiteral("store"), this, options);
}

// The card travels as a QVariant holding a StoreCredit, the type registerStoreCreditRouteRecord
// registers a conversion for.
void CouponCenterPage::openGiftPoster(const QVariant &card)
{
    OpenRouteOptions options;
    options.params = QVariantMap{{QStringLiteral("card"), card}};
    openRoute(QStringLiteral("giftCode"), this, options);
}

// Registers how a StoreCredit in route parameters becomes a plain map and is read back, both by
// way of its JSON form.
void registerStoreCreditRouteRecord()
{
    RouteRecordKind kind;
    kind.tag = QString::fromLatin1(kStoreCreditTag);
    kind.type = QMetaType::fromType<StoreCredit>();
    kind.toMap = [](const QVariant &record) { return storeCreditToJson(record.value<StoreCredit>()).toVariantMap(); };
    kind.fromMap = [](const QVariantMap &map) {
        QVariantMap plain = map;
        // The type key belongs to the route encoding and not to the credit, so it is taken out of
        // a copy before the JSON is read.
        plain.remove(QString::fromLatin1(kRouteTypeKey));
        return QVariant::fromValue(storeCreditFromJson(QJsonObject::fromVariantMap(plain)));
    };
    registerRouteRecord(kind);
}

}  // namespace mirrow::app
