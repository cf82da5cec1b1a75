#pragma once

#include <QFrame>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace mirrow::app {

// The personalisation card under a poster: a collapsible card with the signature and message fields and the
// save and reset buttons. The page owns both fields' texts and decides what an edit, a reset and a save do;
// the editor only shows the fields, keeps the focus order (Enter in the signature moves to the message) and
// reports edits. Texts come from the poster's key chain of `kind`, so each kind can word them its own way.
class PosterTextEditor : public QFrame {
    Q_OBJECT
public:
    // `senderController` and `messageController` are the page's fields; the editor places them in its card
    // (taking them as children) but never sets their text except through the clear buttons. `onSave` empty:
    // no save button.
    PosterTextEditor(QLineEdit *senderController, QPlainTextEdit *messageController, std::function<void()> onChanged,
                     std::function<void()> onReset, std::function<void()> onSave, bool saveEnabled, QString kind,
                     QWidget *parent = nullptr);
    ~PosterTextEditor() override;

    // Puts the page's texts into both fields without reporting an edit (the page's own changes: a card
    // that arrived, a reset). Edits are what the user does in the fields, the clear buttons included.
    void setTexts(const QString &sender, const QString &message);

    // The page computes whether the save button may be pressed; it calls this after every change.
    void setSaveEnabled(bool enabled);
    bool saveEnabled() const { return m_saveEnabled; }

    bool isExpanded() const;
    void setExpanded(bool expanded);

    const QString &kind() const { return m_kind; }
    QLineEdit *senderField() const { return m_sender; }
    QPlainTextEdit *messageField() const { return m_message; }
    // Null when the editor was made without `onSave`.
    QPushButton *saveButton() const { return m_save; }
    QPushButton *resetButton() const { return m_reset; }
    QToolButton *senderClearButton() const { return m_senderClear; }
    QToolButton *messageClearButton() const { return m_messageClear; }
    // The header that opens and closes the card.
    QPushButton *header() const { return m_header; }
    QLabel *titleLabel() const { return m_title; }

    // Texts again, as after a language change.
    void retranslate();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void refreshClearButtons();
    void fitMessageHeight();
    void edited();
    void refreshAfterChange();

    QLineEdit *m_sender;
    QPlainTextEdit *m_message;
    std::function<void()> m_onChanged;
    std::function<void()> m_onReset;
    std::function<void()> m_onSave;
    bool m_saveEnabled;
    QString m_kind;

    QPushButton *m_header = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_expandIcon = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_senderLabel = nullptr;
    QLabel *m_senderNote = nullptr;
    QLabel *m_messageLabel = nullptr;
    QLabel *m_messageNote = nullptr;
    QToolButton *m_senderClear = nullptr;
    QToolButton *m_messageClear = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_reset = nullptr;
    // Set while the fields change for a reason other than the user's typing.
    bool m_quiet = false;
};

}  // namespace mirrow::app
