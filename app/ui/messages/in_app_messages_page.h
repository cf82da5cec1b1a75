#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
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
    const QStringList &unreadIds() const { return m_unreadIds; }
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
    // The list is the page its navigator shows (no page above it, not being removed).
    bool isCurrentPage() const;

    QPointer<UserModel> m_users;
    QList<QJsonObject> m_messages;
    QHash<QString, QJsonObject> m_readMarks;
    QStringList m_unreadIds;
    // The same ids, for a card's look-up as it scrolls into view.
    QSet<QString> m_unread;
    PooledRowsView *m_list = nullptr;
    QLabel *m_empty = nullptr;
};

}  // namespace mirrow::app
