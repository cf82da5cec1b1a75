#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QPushButton;

namespace mirrow::app {

// The methods the sheet offers and which of them it recommends, read from the configuration once.
struct PaymentMethodChoice {
    QStringList methods;
    QStringList recommended;
    QString selected;
};
PaymentMethodChoice initPaymentMethodSheet();

// One method: its picture (or the fallback icon), its label and, when recommended, the mark under it.
class PaymentMethodTile : public QAbstractButton {
    Q_OBJECT
public:
    PaymentMethodTile(const QString &method, bool recommended, QWidget *parent = nullptr);
    const QString &method() const { return m_method; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_method;
    QString m_label;
    bool m_recommended;
    bool m_selected = false;
    QPixmap m_picture;
};

// The dialog in which the user picks how to pay: closes with the chosen method, or with nothing from its
// close icon or a dismissal.
class PaymentMethodSheet : public QWidget {
    Q_OBJECT
public:
    explicit PaymentMethodSheet(PaymentMethodChoice choice, QWidget *parent = nullptr);

    const QString &selected() const { return m_choice.selected; }
    const QList<PaymentMethodTile *> &tiles() const { return m_tiles; }
    QPushButton *payButton() const { return m_pay; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void select(const QString &method);

    PaymentMethodChoice m_choice;
    QList<PaymentMethodTile *> m_tiles;
    QPushButton *m_pay = nullptr;
};

// Shows the sheet over the page of `context`; the method chosen, or none.
QCoro::Task<std::optional<QString>> choosePaymentMethod(QWidget *context);

}  // namespace mirrow::app
