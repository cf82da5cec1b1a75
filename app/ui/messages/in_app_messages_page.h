#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;

namespace mirrow::app {

class PooledRowsView;
class UserModel;

// The in-app messages (route "inAppMessage"): one card per message of the current language with an unread
// dot, title, date and a two-line preview. Opening a message pushes its detail page; once that is closed the
// message counts as read. The list is taken once, when the page opens; only the cards near the view are built,
// so the service's list may be of any length.
class InAppMessagesPage : public QWidget {
    Q_OBJECT
public:
    explicit InAppMessagesPage(QWidget *parent = nullptr);
    ~InAppMessagesPage() override;

    // The account store's messages of the current language, as the page was opened.
    const QList<QJsonObject> &messages() const { return m_messages; }
    const QHash<QString, QJsonObject> &readMarks() const { return m_readMarks; }
    // The ids of the messages still unread, each once, in the list's order.
    QStringList unreadIds() const;
    // Opens the message at `index` as the list's tap does.
    void openMessage(int index);
    PooledRowsView *list() const { return m_list; }

private:
    void load();
    void build();
    QWidget *makeCard(int index);
    // Every card is as high as one with a two-line preview.
    int cardHeight();
    QCoro::Task<> showDetail(QJsonObject message);
    bool isUnread(const QJsonObject &message) const;
    // The list is the page its navigator shows (no page above it, not being removed).
    bool isCurrentPage() const;

    QPointer<UserModel> m_users;
    QList<QJsonObject> m_messages;
    // What is read: the store's marks as the page opened, and each message read here since. A message with an id
    // that is not among them is unread; nothing is kept per message, so opening a long list costs nothing per
    // message but the cards in view.
    QHash<QString, QJsonObject> m_readMarks;
    PooledRowsView *m_list = nullptr;
    QLabel *m_empty = nullptr;
};

}  // namespace mirrow::app
