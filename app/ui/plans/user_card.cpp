#include "user_card.h"

#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "core/router/store_providers.h"

namespace mirrow::app {

UserCard::UserCard(QWidget *parent) : QWidget(parent)
{
    connect(&LocaleModel::instance(), &Listenable::changed, this, [this] { dependenciesChanged(); });
}

void UserCard::attach(UserModel *users)
{
    if (m_users)
        disconnect(m_users, nullptr, this, nullptr);
    m_users = users;
    if (m_users)
        connect(m_users, &Listenable::changed, this, [this] { dependenciesChanged(); });
    dependenciesChanged();
}

void UserCard::attachOrFollowViewTree(UserModel *users)
{
    if (users) {
        attach(users);
        return;
    }
    dependenciesChanged();
    // The store is that of the view tree the card is put into, which happens after it is built.
    QMetaObject::invokeMethod(this, [this] { attach(readStore<UserModel>(this)); }, Qt::QueuedConnection);
}

}  // namespace mirrow::app
