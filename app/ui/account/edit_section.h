#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mirrow::app {

class AsyncButton;
class ProgressController;
class UserModel;

// One section of the account management page: a card with the section's title and an update / cancel
// button, the current value, the edit form while editing, and a description. The form's actions run behind
// one busy flag that turns the pressed action button into a spinner; each result ends in a failure or a
// success dialog. The widgets stay built: a refresh only changes what they show.
class EditSection : public QFrame {
    Q_OBJECT
public:
    // Action buttons take 1 s to shrink to their spinner and to grow back.
    static constexpr int kActionRunMs = 1000;

    explicit EditSection(QWidget *parent = nullptr);

    // The page hands over its user model once it is in the view tree; the section refreshes whenever the
    // model or the interface language changes.
    void attach(UserModel *users);

    bool editing() const { return m_editing; }
    bool busy() const { return m_busy; }
    QPushButton *editButton() const { return m_editButton; }
    QLabel *valueLabel() const { return m_value; }
    QWidget *form() const { return m_form; }

    // The header button: opens the form (and moves the focus into it), or closes and clears it.
    void toggleEditing();

protected:
    virtual QString titleText() const = 0;
    virtual QString currentValue() const = 0;
    virtual QString descriptionText() const = 0;
    // Takes the focus when the form opens.
    virtual QWidget *firstField() const = 0;
    // Back to closed: not busy, fields empty, not editing.
    virtual void resetEditForm() = 0;
    // The section's own part of a refresh: hints, error texts, which rows show.
    virtual void refreshForm() {}

    QVBoxLayout *formLayout() const { return m_formLayout; }
    UserModel *users() const;
    void setEditing(bool editing);
    void refresh();

    // An action button in the form: the label's key, its progress, and the action (a press or Enter).
    AsyncButton *actionButton(const QString &labelKey, ProgressController *progress, std::function<void()> action);
    void enterBusy(ProgressController *progress);
    void leaveBusy(ProgressController *progress);

    // The failure dialog titled by the first of `titleKeys` the language has, with the error's message (the
    // service's "over limit" in words). True when the error was "over limit".
    bool showEditFailure(std::exception_ptr error, const QStringList &titleKeys);
    // The success dialog: the section's title and message keys, else the general ones.
    void showSuccessDialog(const QString &titleKey, const QString &messageKey);
    // Runs `step` once the events queued now are handled, while the section lives.
    void afterFrame(std::function<void()> step);

private:
    struct ActionLabel {
        QPointer<AsyncButton> button;
        QString key;
    };

    QPointer<UserModel> m_users;
    bool m_editing = false;
    bool m_busy = false;
    QLabel *m_title;
    QPushButton *m_editButton;
    QLabel *m_value;
    QWidget *m_form;
    QVBoxLayout *m_formLayout;
    QLabel *m_description;
    QList<ActionLabel> m_actionLabels;
};

}  // namespace mirrow::app
