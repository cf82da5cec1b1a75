/*
 * Shows three account edit sections in a scrolling column and turns guests away. The constructor
 * builds the widgets and queues attachStores(), which reads the user model, passes it to the
 * sections and subscribes to its changes. From then on each change of the model runs the sign-in
 * check again.
 */
#include "account_manage_page.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/session/user_model.h"
#include "ask_guest_to_sign_in.h"
#include "core/i18n/locale_model.h"
#include "core/router/store_providers.h"
#include "email_edit_section.h"
#include "password_edit_section.h"
#include "phone_edit_section.h"
#include "ui/shell/widgets/page_frame.h"

namespace mirrow::app {
namespace {

constexpr int kPageInset = 16;
constexpr int kSectionSpacing = 16;

}  // namespace

AccountManagePage::AccountManagePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("accountManagePage"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("accountManageSections"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kPageInset, kPageInset, kPageInset, kPageInset);
    column->setSpacing(kSectionSpacing);
    m_email = new EmailEditSection(content);
    m_phone = new PhoneEditSection(content);
    m_password = new PasswordEditSection(content);
    column->addWidget(m_email);
    column->addWidget(m_phone);
    column->addWidget(m_password);
    // The stretch takes the spare height, so the sections stay together at the top of a tall
    // window.
    column->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("accountManageScroll"));
    // The column follows the width of the viewport, which is why the horizontal scroll bar can
    // stay off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector finds the column by the object name given above, so the two must change
    // together.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#accountManageSections { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // The scroll area takes ownership of the column here; until now it had no parent.
    m_scroll->setWidget(content);

    m_frame = new PageFrame({.body = m_scroll, .titleText = translate(QStringLiteral("account_manage_title"))});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    // The frame got its title as finished text, so a language change has to find the label by name
    // and set it again.
    connect(&LocaleModel::instance(), &Listenable::changed, this, [this] {
        if (auto *title = m_frame->findChild<QLabel *>(QStringLiteral("appBarTitle")))
            title->setText(translate(QStringLiteral("account_manage_title")));
    });

    // The stores are those of the view tree the page is put into, which happens after it is built.
    QMetaObject::invokeMethod(this, &AccountManagePage::attachStores, Qt::QueuedConnection);
}

void AccountManagePage::attachStores()
{
    m_users = readStore<UserModel>(this);
    // The sections are attached even when no model was found, so attach() must accept null.
    for (EditSection *section : std::initializer_list<EditSection *>{m_email, m_phone, m_password})
        section->attach(m_users);
    if (m_users)
        connect(m_users, &Listenable::changed, this, &AccountManagePage::dependenciesChanged);
    // The signal reports later changes only, so the state at arrival is checked here.
    dependenciesChanged();
}

void AccountManagePage::dependenciesChanged()
{
    // A missing or destroyed model counts as signed out. Each further change while signed out asks
    // again.
    if (!m_users || !m_users->isSignedIn())
        askGuestToSignIn(this);
}

}  // namespace mirrow::app
