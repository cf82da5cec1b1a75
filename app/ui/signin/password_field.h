#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

namespace mirrow::app {

// What a host page gives its password field. The host keeps the show-password flag and passes it again
// (`PasswordField::setShowPassword`) whenever its own state changes.
struct PasswordFieldOptions {
    bool showPassword = false;
    // Enter in the field.
    std::function<void()> onSubmit;
    // The eye button; none leaves the button disabled.
    std::function<void()> onToggle;
};

// The app's one password field: the shared text-field look, the text hidden behind "•" unless the host
// shows it, and an eye button at its end edge. The line edit is named "password_field".
class PasswordField : public QWidget {
    Q_OBJECT
public:
    explicit PasswordField(PasswordFieldOptions options, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *eyeButton() const { return m_eye; }
    QString text() const;

    bool showPassword() const { return m_showPassword; }
    void setShowPassword(bool show);
    // Replaces the eye button's action; none disables the button.
    void setOnToggle(std::function<void()> onToggle);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    QLineEdit *m_edit;
    QToolButton *m_eye;
    std::function<void()> m_onSubmit;
    std::function<void()> m_onToggle;
    bool m_showPassword = false;
};

// The password field with `options`, ready to be laid out by the host.
PasswordField *buildPasswordField(PasswordFieldOptions options, QWidget *parent = nullptr);

}  // namespace mirrow::app
