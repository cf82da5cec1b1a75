#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace mirrow::app {

class UserModel;

// The in-app messages (route "inAppMessage"): one card per message of the current language with an unread
// dot, title, date and a two-line preview. Opening a message pushes its detail page; once that is closed the
// message counts as read. The list is taken once, when the page opens.
class InAppMessagesPage : public QWidget {
    Q_OBJECT
public:
    explicit InAppMessagesPage(QWidget *parent = nullptr);
    ~InAppMessagesPage() override;

    // Copies of the account store's messages, each with "read".
    const QList<QJsonObject> &messages() const { return m_messages; }
    const QHash<QString, QJsonObject> &readMarks() const { return m_readMarks; }
    const QStringList &unreadIds() const { return m_unreadIds; }
    // Opens the message at `index` as the list's tap does.
    void openMessage(int index);

private:
    void load();
    void build();
    QCoro::Task<> showDetail(QJsonObject message);
    // The list is the page its navigator shows (no page above it, not being removed).
    bool isCurrentPage() const;

    QPointer<UserModel> m_users;
    QList<QJsonObject> m_messages;
    QHash<QString, QJsonObject> m_readMarks;
    QStringList m_unreadIds;
    QVBoxLayout *m_column = nullptr;
    QList<QWidget *> m_dots;
};

}  // namespace mirrow::app
