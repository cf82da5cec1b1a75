#pragma once

#include <QPointer>
#include <QWidget>

namespace mirrow::app {

class UserModel;

// A card that shows the account store's user: it reads it again whenever the store or the language
// changes. Given no store, it follows the one of the view tree it is put into.
class UserCard : public QWidget {
    Q_OBJECT
public:
    // The account store the card follows from now on.
    void attach(UserModel *users);

protected:
    explicit UserCard(QWidget *parent = nullptr);
    // `users`, or, when none is given, the view tree's store once the card has been put there.
    void attachOrFollowViewTree(UserModel *users);
    // Reads the store and the language again.
    virtual void dependenciesChanged() = 0;

    QPointer<UserModel> m_users;
};

}  // namespace mirrow::app
