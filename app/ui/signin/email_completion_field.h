#pragma once

#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;

namespace mirrow::app {

// The mail domains an e-mail field completes, each with its leading "@", in the order offered: the
// configuration's "email_whitelist" when it holds a value, else a built-in list. Read again at every call.
QStringList emailDomainSuggestions();

// The suggestions that continue what `text` holds from its first "@" on, compared without regard to case;
// a domain already typed in full is not offered again. Nothing without an "@".
QStringList emailCompletionOptions(const QString &text, const QStringList &suggestions);

// `text` with everything from its first "@" replaced by `option` (the local part kept as typed).
QString completeEmailAddress(const QString &text, const QString &option);

struct EmailCompletionFieldOptions {
    QString hint;
    // Enter in the field when no suggestion was taken, with the field's text.
    std::function<void(const QString &)> onSubmit;
    // Every change of the text, by typing or by taking a suggestion.
    std::function<void(const QString &)> onChanged;
    // No editing, grey fill and no suggestions.
    bool readOnly = false;
    QString errorText;
    // Shown inside the field at its end (a clear button).
    QWidget *suffix = nullptr;
};

// The app's e-mail entry: the shared text-field look, its text in the skin's accent colour, and a small
// list under it that completes the domain once an "@" is typed. The line edit is named "email_field"; the
// list ("email_suggestions") floats over the window without taking the focus from the field.
class EmailCompletionField : public QWidget {
    Q_OBJECT
public:
    explicit EmailCompletionField(EmailCompletionFieldOptions options, QWidget *parent = nullptr);
    ~EmailCompletionField() override;

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    void setErrorText(const QString &text);

    // The options the list shows now; empty while it is hidden.
    QStringList visibleOptions() const;
    bool suggestionsVisible() const;
    // The highlighted option's row; -1 while the list is hidden.
    int highlightedOption() const;
    // Takes an option as a click on it does.
    void takeOption(int row);

signals:
    // A suggestion was taken or the field submitted; the host refreshes what depends on the text.
    void completed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshOptions();
    void placeList();
    void hideList();
    void moveHighlight(int step);
    void submit();

    QLineEdit *m_edit;
    QLabel *m_error = nullptr;
    // Floats in the window once shown, which may delete it first.
    QPointer<QListWidget> m_list;
    QWidget *m_listWindow = nullptr;
    std::function<void(const QString &)> m_onSubmit;
    std::function<void(const QString &)> m_onChanged;
    bool m_readOnly;
};

}  // namespace mirrow::app
