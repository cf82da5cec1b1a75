#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace mirrow::app {

class EmailEditSection;
class PageFrame;
class PasswordEditSection;
class PhoneEditSection;
class UserModel;

// The account management page (route "accountManage"): the e-mail, phone and password sections, one
// under the other in a scrolling column. It keeps no state of its own; a guest who lands on it (or signs
// out while it shows) is asked to sign in in its place.
class AccountManagePage : public QWidget {
    Q_OBJECT
public:
    explicit AccountManagePage(QWidget *parent = nullptr);

    EmailEditSection *emailSection() const { return m_email; }
    PhoneEditSection *phoneSection() const { return m_phone; }
    PasswordEditSection *passwordSection() const { return m_password; }
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    void attachStores();
    void dependenciesChanged();

    QPointer<UserModel> m_users;
    PageFrame *m_frame;
    QScrollArea *m_scroll;
    EmailEditSection *m_email;
    PhoneEditSection *m_phone;
    PasswordEditSection *m_password;
};

}  // namespace mirrow::app
