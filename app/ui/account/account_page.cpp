/*
 * Builds the account page once, then repaints its header whenever the language or the account
 * store changes. The constructor creates every widget and queues attachStores, which finds the
 * stores in the view tree, hands them to the summary card and the plans, and subscribes to the
 * user model. Both change signals lead to dependenciesChanged, which derives the user type and
 * name, calls paintHeader and then either asks for the product tour or schedules the sign-in
 * dialog. A deletion confirmed here sets a flag that holds that dialog back.
 */
#include "account_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "account_badge.h"
#include "api/access/access_model.h"
#include "api/account/account_deletion.h"
#include "api/auth/credential_rules.h"
#include "api/session/user_model.h"
#include "core/config/version_rules.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/router/store_providers.h"
#include "ui/home/guest_dialogs.h"
#include "ui/plans/account_summary_card.h"
#include "ui/plans/my_plans_section.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/shell_dependencies.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/icon_engine.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/scroll_hint_view.h"

namespace mirrow::app {
namespace {

constexpr int kAccountBadgeSize = 28;    // px
constexpr int kAccountInset = 16;        // px, around the content
constexpr int kAccountGap = 14;          // px, between the parts
constexpr int kDeleteButtonHeight = 50;  // px, at least
constexpr int kEditIconSize = 20;

// The deletion button: red with a white bold label, in the skin's button shape.
QString deleteButtonSheet()
{
    // The skin is read when the sheet is built, and the constructor applies the sheet once;
    // paintHeader later changes only the button's text.
    const Skin &skin = Skin::current();
    const ButtonStyle style = buildButtonStyle(skin, kFailureRed, Qt::white, BorderSide{Qt::transparent, 1.0}, -1,
                                               kDeleteButtonHeight, skin.buttonShape());
    // The selector matches by object name, so the button must keep the name delete_account_button
    // or it loses this style.
    return style.styleSheet(QStringLiteral("QPushButton#delete_account_button"), 16);
}

}  // namespace

// Keeps `tours` as a reference, so the object behind it must outlive the page. Until attachStores
// runs there is no user model, and the page stands as for a user of type "free" with an empty
// name.
AccountPage::AccountPage(TourRequests &tours, PlansDependencies plans, QWidget *parent)
    : QWidget(parent), m_tours(tours)
{
    setObjectName(QStringLiteral("accountPage"));
    // Read once: a page that offered the deletion keeps offering it while it lives.
    m_deletionEnabled = isSwitchOn(QStringLiteral("acc_deletion_status"));

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("accountContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kAccountInset, kAccountInset, kAccountInset, kAccountInset);
    column->setSpacing(kAccountGap);

    // Created without text: paintHeader fills in the greeting, the edit label, the badge label and
    // the deletion label, so a change of language needs no new widgets.
    m_greeting = headingLabel(QString(), content);
    m_greeting->setObjectName(QStringLiteral("accountGreeting"));
    m_greeting->setWordWrap(true);
    column->addWidget(m_greeting);

    m_edit = new QPushButton(content);
    m_edit->setObjectName(QStringLiteral("accountEditButton"));
    applyButtonStyle(m_edit, ButtonStyleName::Outlined);
    m_edit->setIcon(glyphIcon(icons::kManageAccount, Skin::current().outlineLabelColour()));
    m_edit->setIconSize(QSize(kEditIconSize, kEditIconSize));
    connect(m_edit, &QPushButton::clicked, this, [this] { openRoute(QStringLiteral("accountManage"), this); });
    column->addWidget(m_edit, 0, Qt::AlignLeft);

    auto *badgeRow = new QWidget(content);
    badgeRow->setObjectName(QStringLiteral("accountBadgeRow"));
    auto *badgeLine = new QHBoxLayout(badgeRow);
    badgeLine->setContentsMargins(0, 0, 0, 0);
    m_badgeHolder = new QWidget(badgeRow);
    m_badgeHolder->setObjectName(QStringLiteral("accountBadge"));
    m_badgeHolder->setFixedSize(kAccountBadgeSize, kAccountBadgeSize);
    // The holder gets an empty layout here; paintHeader puts the badge in and swaps it when the
    // type changes, while the fixed size keeps the row from moving.
    new QVBoxLayout(m_badgeHolder);
    m_badgeHolder->layout()->setContentsMargins(0, 0, 0, 0);
    badgeLine->addWidget(m_badgeHolder);
    m_badgeLabel = plainLabel(badgeRow);
    m_badgeLabel->setObjectName(QStringLiteral("accountBadgeLabel"));
    m_badgeLabel->setStyleSheet(QStringLiteral("color: %1;").arg(Skin::current().textColour().name()));
    badgeLine->addWidget(m_badgeLabel, 1);
    column->addWidget(badgeRow);

    m_summary = new AccountSummaryCard(systemCardClock(), content);
    column->addWidget(m_summary);
    m_plans = new MyPlansSection(plans, true, systemCardClock(), content);
    column->addWidget(m_plans);

    // With the switch off m_delete stays null, which paintHeader and callers of deleteButton have
    // to allow for.
    if (m_deletionEnabled) {
        m_delete = new QPushButton(content);
        m_delete->setObjectName(QStringLiteral("delete_account_button"));
        m_delete->setCursor(Qt::PointingHandCursor);
        m_delete->setStyleSheet(deleteButtonSheet());
        m_delete->setMinimumHeight(kDeleteButtonHeight);
        connect(m_delete, &QPushButton::clicked, this, [this] {
            QPointer<AccountPage> self(this);
            // The lambda captures nothing and takes its pointers as parameters: parameters are
            // kept in the coroutine's frame, while captures would be gone once this click handler
            // returns. Both are guarded pointers, as the page or the model may be destroyed while
            // the confirmation is open.
            detach([](QPointer<AccountPage> page, QPointer<UserModel> users) -> QCoro::Task<> {
                const std::optional<bool> confirmed = co_await confirmAccountDeletion(page, users);
                // The result is optional: an empty one and false both leave the flag as it was,
                // and only true marks the account as deleted.
                if (page && confirmed == true)
                    page->m_accountDeleted = true;
            }(self, m_users));
        });
        column->addWidget(m_delete);
    }
    column->addStretch(1);

    m_frame = new PageFrame({.body = new ScrollHintView(content), .titleText = translate(QStringLiteral("my_account_title"))}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    connect(&LocaleModel::instance(), &Listenable::changed, this, &AccountPage::dependenciesChanged);
    // The stores are those of the view tree the page is put into, which happens after it is built.
    QMetaObject::invokeMethod(this, &AccountPage::attachStores, Qt::QueuedConnection);
    // Has to come after the frame is made, since paintHeader looks for the title label inside
    // m_frame.
    paintHeader();
}

// Runs once from the queued call in the constructor. The model may be null, in which case the page
// goes on as for a guest.
void AccountPage::attachStores()
{
    m_users = readStore<UserModel>(this);
    m_summary->attach(m_users);
    m_plans->attach(m_users, readStore<AccessModel>(this));
    if (m_users)
        connect(m_users, &Listenable::changed, this, &AccountPage::dependenciesChanged);
    // The signal reports later changes only, so the state the store already holds is taken over by
    // this direct call.
    dependenciesChanged();
}

// Reads the user afresh each time instead of tracking what changed, so it serves a language
// change, a sign-in and a sign-out alike. A missing user or an empty type gives "free", a missing
// name an empty string.
void AccountPage::dependenciesChanged()
{
    const std::optional<User> user = m_users ? m_users->user() : std::nullopt;
    m_userType = user && !user->type.isEmpty() ? user->type : QStringLiteral("free");
    m_userName = user ? user->name.value_or(QString()) : QString();
    if (isPhoneNumber(m_userName))
        m_userName = stripPhoneNumber(m_userName);
    paintHeader();
    if (m_users && m_users->isSignedIn()) {
        // Requested on every run while signed in, not just on the first one.
        m_tours.showProductTour(QStringLiteral("account"));
        return;
    }
    // After the frame: a deletion confirmed here signs out on its own, with no call to sign in again.
    QPointer<AccountPage> self(this);
    QTimer::singleShot(0, this, [self] {
        // The flag is read when the timer fires, not when it is set up, so a deletion that
        // finishes in between still suppresses the dialog.
        if (self && !self->m_accountDeleted)
            detach(showAccountRequiredDialog(self, true));
    });
}

// Safe to repeat: it sets texts on existing widgets and depends only on m_userType, m_userName and
// the current language.
void AccountPage::paintHeader()
{
    if (auto *title = m_frame->findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setText(translate(QStringLiteral("my_account_title")));
    m_greeting->setText(translate(QStringLiteral("user_greeting"), std::nullopt, {{QStringLiteral("username"), m_userName}}));
    m_edit->setText(translate(QStringLiteral("account_edit")));
    if (m_delete)
        m_delete->setText(translate(QStringLiteral("delete_account")));
    const QString badge = badgeTypeOf(m_userType);
    // The badge widget is replaced only when its badge type differs from the one shown; a language
    // change leaves it in place and renews the texts alone.
    if (badge != m_shownBadge) {
        m_shownBadge = badge;
        clearLayout(m_badgeHolder->layout());
        m_badgeHolder->layout()->addWidget(accountBadge(m_userType, kAccountBadgeSize, m_badgePaths, m_badgeHolder));
    }
    // Each type, also one without a badge of its own, has its own label.
    m_badgeLabel->setText(translate(m_userType + QStringLiteral("_user")));
}

}  // namespace mirrow::app
