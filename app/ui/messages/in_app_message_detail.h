#pragma once

#include <QJsonObject>
#include <QWidget>

namespace mirrow::app {

// One in-app message in full: title, date, body and, when it links to a page of the app, a "more" row; a tap
// anywhere on it then opens that page.
class InAppMessageDetail : public QWidget {
    Q_OBJECT
public:
    explicit InAppMessageDetail(QJsonObject message, QWidget *parent = nullptr);

    const QJsonObject &message() const { return m_message; }
    // The page the message links to; empty when none.
    QString route() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QJsonObject m_message;
};

// The date line of a message, with the account's creation day when that is later (from the root view's
// account store).
QString inAppMessageDate(const QJsonObject &message);

}  // namespace mirrow::app
