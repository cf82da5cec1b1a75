#include "account_menu_page.h"

#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>
#include <algorithm>

#include "account_badge.h"
#include "api/api_client.h"
#include "api/auth/credential_rules.h"
#include "api/session/user.h"
#include "api/session/user_model.h"
#include "core/config/version_rules.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "core/router/store_providers.h"
#include "ui/menus/menu_lists.h"
#include "ui/menus/menu_pages.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/badges.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/menu_rows.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/scroll_hint_view.h"

namespace mirrow::app {
namespace {

const QString kRouteKey = QStringLiteral("route");
const QString kTrailingKey = QStringLiteral("trailing");
const QString kStatusSection = QStringLiteral("user_status");
// A device list older than this is fetched again when the page opens: devices bound or unbound elsewhere
// show without a wait, and flipping between tabs does not ask the service each time.
constexpr std::chrono::milliseconds kDeviceListMaxAge{std::chrono::seconds(60)};

constexpr int kBadgeSize = 50;     // px
constexpr int kHeaderGap = 8;      // px, between the badge and the greeting
constexpr int kSectionGap = 16;    // px, between the header and the menu, and between two groups
constexpr int kPadding = 16;       // px, around the list

bool linkRefused(const MenuItem &item)
{
    return item.contains(QStringLiteral("valid_route")) && !item.value(QStringLiteral("valid_route")).toBool();
}
char32_t iconOf(const MenuItem &item, const QString &key)
{
    const QVariant icon = item.value(key);
    return icon.isValid() && !icon.isNull() ? char32_t(icon.toUInt()) : 0;
}
QColor colourOf(const MenuItem &item)
{
    if (!item.contains(QStringLiteral("color")))
        return {};
    return QColor::fromRgba(QRgb(item.value(QStringLiteral("color")).toLongLong()));
}

QString deviceUse(const User &user)
{
    const qint64 allowed = user.currentAccess ? user.currentAccess->link : 0;
    if (!user.deviceCount || allowed < 1)
        return {};
    return QStringLiteral("%1/%2").arg(*user.deviceCount).arg(allowed);
}

// The text an entry shows at its end for the installed user (none without one): the plan's end date, the
// points or the device use where the entry asks for them, else its own "trailing" text. None when the
// entry is left out (the account deletion while deletion is off).
std::optional<QString> accountMenuTrailing(const MenuItem &item, const std::optional<User> &user, bool deletionEnabled)
{
    const QString trailing = item.value(kTrailingKey).toString();
    const QString key = item.contains(kTrailingKey) && !item.value(kTrailingKey).isNull() ? trailing
                                                                                           : item.value(kRouteKey).toString();
    if (key == QLatin1String("myPlans"))
        return user && user->endTime ? user->endTime->toString(QStringLiteral("yyyy-MM-dd"))
                                     : translate(QStringLiteral("not_applicable"));
    if (key == QLatin1String("share"))
        return QString::number(user ? user->point : 0);
    if (key == QLatin1String("unbind"))
        return user ? deviceUse(*user) : QString();
    if (key == QLatin1String("deleteAccount") && !deletionEnabled)
        return std::nullopt;
    return trailing;
}

}  // namespace

AccountMenuPage::AccountMenuPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("accountMenuPage"));
    // Read once: a page that offered the deletion keeps offering it while it lives.
    m_deletionEnabled = isSwitchOn(QStringLiteral("acc_deletion_status"));

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("accountMenuContent"));
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_content->setSpacing(0);
    m_frame = new PageFrame({.body = new ScrollHintView(content), .titleText = translate(QStringLiteral("menu_account"))}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    connect(&LocaleModel::instance(), &Listenable::changed, this, &AccountMenuPage::dependenciesChanged);
    connect(&menuListsChanged(), &Listenable::changed, this, [this] {
        if (accountMenus() != m_shownMenus)
            scheduleRebuild();
    });
    // The account store is reachable once the page stands in the view tree.
    QMetaObject::invokeMethod(this, &AccountMenuPage::attachStores, Qt::QueuedConnection);
    rebuild();
}

void AccountMenuPage::attachStores()
{
    m_users = readStore<UserModel>(this);
    if (m_users) {
        connect(m_users, &Listenable::changed, this, &AccountMenuPage::dependenciesChanged);
        const std::shared_ptr<ApiClient> api = m_users->services().api;
        NeedsRefreshOptions devices;
        devices.suffix = QStringLiteral("_device");
        devices.useServerMark = false;
        devices.maxAge = kDeviceListMaxAge;
        if (m_users->isSignedIn() && api && api->needsRefresh(kStatusSection, devices)) {
            RefreshUserOptions refresh;
            refresh.devices = true;
            detach(m_users->refreshUser(std::move(refresh)));
        }
    }
    dependenciesChanged();
}

void AccountMenuPage::dependenciesChanged()
{
    if (auto *title = m_frame->findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setText(translate(QStringLiteral("menu_account")));
    const std::optional<User> user = m_users ? m_users->user() : std::nullopt;
    m_userType = user && !user->type.isEmpty() ? user->type : QStringLiteral("free");
    m_userName = user ? user->name.value_or(QString()) : QString();
    if (isPhoneNumber(m_userName))
        m_userName = stripPhoneNumber(m_userName);
    scheduleRebuild();
}

void AccountMenuPage::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildPending = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void AccountMenuPage::rebuild()
{
    clearLayout(m_content);
    m_content->addWidget(buildHeader());
    m_content->addSpacing(kSectionGap);
    addMenuGroups();
    m_content->addStretch(1);
}

QWidget *AccountMenuPage::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("accountMenuHeader"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kHeaderGap);
    column->addWidget(buildBadge(), 0, Qt::AlignHCenter);

    const QString name = m_userName.isEmpty() ? translate(QStringLiteral("visitor")) : m_userName;
    // Bold in the skin's text colour; plain text, as the name comes from the service.
    QLabel *greeting = headingLabel(translate(QStringLiteral("user_greeting"), std::nullopt, {{QStringLiteral("username"), name}}));
    greeting->setObjectName(QStringLiteral("accountMenuGreeting"));
    greeting->setAlignment(Qt::AlignCenter);
    column->addWidget(greeting);
    return header;
}

QWidget *AccountMenuPage::buildBadge()
{
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("accountMenuBadge"));
    holder->setProperty("badge", badgeTypeOf(m_userType));
    holder->setFixedSize(kBadgeSize, kBadgeSize);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(accountBadge(m_userType, kBadgeSize, m_badgePaths, holder), 0, Qt::AlignCenter);
    return holder;
}

void AccountMenuPage::addMenuGroups()
{
    m_shownMenus = accountMenus();
    const double scale = std::max(0.0, configNumber(QStringLiteral("menu_font_scale"), 1));
    const std::optional<User> user = m_users ? m_users->user() : std::nullopt;
    QWidget *parent = m_content->parentWidget();
    bool added = false;
    int index = 0;
    for (const QList<MenuItem> &group : m_shownMenus) {
        // A group whose every entry is left out still keeps its gap.
        if (added && !group.isEmpty())
            m_content->addSpacing(kSectionGap);
        QList<QWidget *> rows;
        for (const MenuItem &item : group) {
            const std::optional<QString> trailing = accountMenuTrailing(item, user, m_deletionEnabled);
            if (!trailing)
                continue;
            const QString route = item.value(kRouteKey).toString();
            MenuRowConfig config;
            config.title = menuTitleText(item.value(QStringLiteral("title")).toString());
            config.value = *trailing;
            config.icon = iconOf(item, QStringLiteral("icon"));
            config.trailingIcon = iconOf(item, QStringLiteral("trailing_icon"));
            config.colour = colourOf(item);
            if (item.contains(QStringLiteral("font_size")))
                config.fontSize = int(item.value(QStringLiteral("font_size")).toDouble());
            config.fontScale = scale;
            // As in the help menu: a contact entry with no link opens nothing, so it is shown disabled.
            config.enabled = !linkRefused(item) && routeOpensSomething(route, rootNavigatorKey().currentContext());
            config.onTap = [route] {
                OpenRouteOptions go;
                go.resetStack = true;
                openRoute(route, rootNavigatorKey().currentContext(), go);
            };
            auto *row = new MenuRow(std::move(config));
            row->setObjectName(QStringLiteral("menu_") + route);
            rows.append(row);
        }
        if (!group.isEmpty())
            added = true;
        if (rows.isEmpty())
            continue;
        auto *card = new MenuGroupCard(rows, parent);
        card->setObjectName(QStringLiteral("accountGroup_%1").arg(index++));
        m_content->addWidget(card);
    }
}

}  // namespace mirrow::app
