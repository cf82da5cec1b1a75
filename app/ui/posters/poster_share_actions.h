#pragma once

#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace mirrow::app {

class EmailCompletionField;

// The rectangle, in global coordinates, that a share sheet opened from `context` points at: the context's
// own area when it has a size, else the root navigator's; 0, 0, 1, 1 when neither has one. The desktop's share opens
// no sheet, so nothing draws at it; it is kept for platforms whose sheet needs an anchor.
QRect shareAnchorRect(const QWidget *context);

// The actions card under a poster: save and share the image (the page's operations), e-mail the code with
// the poster's texts, copy or share the link, copy the code. The e-mail and code sections show only with a
// code, the link section only with a link. One e-mail runs at a time; its outcome shows as a dialog or as
// the line under the address field.
class PosterShareActions : public QFrame {
    Q_OBJECT
public:
    // `link` and `code` absent (or empty) hide their sections. `senderController` and `messageController`
    // are the page's poster texts, read when an e-mail goes out; the card does not own them.
    PosterShareActions(std::function<void()> onShare, std::function<void()> onSave, std::optional<QString> link,
                       QString linkLabel, std::optional<QString> code, QString codeLabel, QString kind,
                       QLineEdit *senderController, QPlainTextEdit *messageController, QWidget *parent = nullptr);
    ~PosterShareActions() override;

    // The e-mail action: checks the address, sends once, then shows the outcome. A call while one runs
    // does nothing. The task ends when the outcome is shown (or dropped, the card being gone).
    QCoro::Task<> sendGiftCodeEmail();

    bool sending() const { return m_sending; }
    // The line under the address field; absent while none shows.
    const std::optional<QString> &errorText() const { return m_errorText; }

    const QString &kind() const { return m_kind; }
    EmailCompletionField *emailField() const { return m_emailField; }
    QLineEdit *emailEdit() const;
    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *saveImageButton() const { return m_saveImage; }
    QPushButton *shareImageButton() const { return m_shareImage; }
    // Null when their section is hidden.
    QPushButton *sendButton() const { return m_send; }
    QPushButton *copyLinkButton() const { return m_copyLink; }
    QPushButton *shareLinkButton() const { return m_shareLink; }
    QPushButton *copyCodeButton() const { return m_copyCode; }
    QWidget *emailSection() const { return m_emailSection; }
    QWidget *linkSection() const { return m_linkSection; }
    QWidget *codeSection() const { return m_codeSection; }

    // Texts again, as after a language change.
    void retranslate();

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildLayout();
    void setSending(bool sending);
    void setErrorText(std::optional<QString> text);
    QCoro::Task<> shareLink();

    std::function<void()> m_onShare;
    std::function<void()> m_onSave;
    std::optional<QString> m_link;
    QString m_linkLabel;
    std::optional<QString> m_code;
    QString m_codeLabel;
    QString m_kind;
    QPointer<QLineEdit> m_sender;
    QPointer<QPlainTextEdit> m_message;

    std::optional<QString> m_errorText;
    bool m_sending = false;

    EmailCompletionField *m_emailField = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_saveImage = nullptr;
    QPushButton *m_shareImage = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_copyLink = nullptr;
    QPushButton *m_shareLink = nullptr;
    QPushButton *m_copyCode = nullptr;
    QWidget *m_emailSection = nullptr;
    QWidget *m_linkSection = nullptr;
    QWidget *m_codeSection = nullptr;
    QWidget *m_progressGap = nullptr;
    QLabel *m_posterTitle = nullptr;
    QLabel *m_emailTitle = nullptr;
    QLabel *m_linkTitle = nullptr;
    QLabel *m_codeTitle = nullptr;
};

}  // namespace mirrow::app
