#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace mirrow::app {

class StorePageState;

// The checkout bar's coupon control: a link while closed; open, the code field with an apply button, or a
// clear button once a code was applied or refused. The store page's state owns every flag and the text.
class CouponEntry : public QWidget {
    Q_OBJECT
public:
    CouponEntry(StorePageState *state, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *link() const { return m_link; }
    QPushButton *applyButton() const { return m_apply; }
    QToolButton *clearButton() const { return m_clear; }
    // Follows the state's flags.
    void update();

private:
    StorePageState *m_state;
    QPushButton *m_link = nullptr;
    QWidget *m_box = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_apply = nullptr;
    QToolButton *m_clear = nullptr;
    bool m_wasOpen = false;
};

}  // namespace mirrow::app
