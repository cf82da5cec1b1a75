#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mirrow::app {

// The row under a contact form once a code was sent: the code field (digits only), a "no code?" line and
// the resend button, which shows the seconds left until it may be pressed.
class CodeEntryRow : public QWidget {
    Q_OBJECT
public:
    explicit CodeEntryRow(QWidget *parent = nullptr);

    QLineEdit *codeField() const { return m_code; }
    QPushButton *resendButton() const { return m_resend; }
    // The texts of the current language, and the resend button for `secondsLeft`.
    void refresh(int secondsLeft);
    // The resend button's label for a countdown value: "code_resend" at 0, else the seconds and the unit.
    static QString resendLabel(int secondsLeft);

signals:
    // Enter in the code field.
    void submitted();
    void resendPressed();

private:
    QLineEdit *m_code;
    QLabel *m_notReceived;
    QPushButton *m_resend;
};

}  // namespace mirrow::app
