#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "async/async_result.h"

class QLineEdit;
class QLabel;
class QPushButton;

namespace mirrow::app {

// The typed confirmation of an account deletion: the dialog's content and its confirm rule. It only lets
// the user go on once the typed text matches the confirmation word (trimmed, any letter case).
class DeletionConfirmDialog : public QWidget {
    Q_OBJECT
public:
    explicit DeletionConfirmDialog(QWidget *parent = nullptr);

    bool matched() const { return m_matched; }
    QLineEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *mismatchLabel() const { return m_mismatch; }

signals:
    // True when confirmed, false when cancelled.
    void finished(bool confirmed);

private:
    void onTextChanged(const QString &text);

    QLineEdit *m_field;
    QLabel *m_mismatch;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
    bool m_matched = false;
};

// Whether a typed text matches the confirmation word.
bool deletionWordMatches(const QString &typed, const QString &word);

// Builds the confirmation dialog's content (title, the two texts, the field, the mismatch text, buttons).
DeletionConfirmDialog *buildDeletionConfirmDialog(QWidget *parent = nullptr);

// What account deletion shows: the typed confirmation and the loading overlay; the session's dependencies
// carry it. The UI's puts the kit's ConfirmDialog and loading overlay behind it. The result dialogs go
// through the session's root view.
class AccountDeletionUi {
public:
    virtual ~AccountDeletionUi() = default;
    // Completes with true when confirmed; none (an invalid QVariant) or false otherwise.
    virtual AsyncResult<QVariant> showConfirmation(QWidget *context) = 0;
    virtual void showLoadingOverlay(QWidget *context) = 0;
    virtual void dismissLoadingOverlay(QWidget *context) = 0;
};

// For a context without the kit: plain popups laid over the router of the page that asked.
AccountDeletionUi &plainAccountDeletionUi();

}  // namespace mirrow::app
