#include "ui/posters/poster_share_actions.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ui/signin/email_completion_field.h"

namespace mirrow::app {

QRect shareAnchorRect(const QWidget *) { return QRect(0, 0, 1, 1); }

PosterShareActions::PosterShareActions(std::function<void()> onShare, std::function<void()> onSave,
                                       std::optional<QString> link, QString linkLabel, std::optional<QString> code,
                                       QString codeLabel, QString kind, QLineEdit *senderController,
                                       QPlainTextEdit *messageController, QWidget *parent)
    : QFrame(parent), m_onShare(std::move(onShare)), m_onSave(std::move(onSave)), m_link(std::move(link)),
      m_linkLabel(std::move(linkLabel)), m_code(std::move(code)), m_codeLabel(std::move(codeLabel)),
      m_kind(std::move(kind)), m_sender(senderController), m_message(messageController)
{
}

PosterShareActions::~PosterShareActions() = default;

QCoro::Task<> PosterShareActions::sendGiftCodeEmail() { co_return; }
QLineEdit *PosterShareActions::emailEdit() const { return m_emailField ? m_emailField->lineEdit() : nullptr; }
void PosterShareActions::retranslate() {}
void PosterShareActions::changeEvent(QEvent *event) { QFrame::changeEvent(event); }
void PosterShareActions::buildLayout() {}
void PosterShareActions::setSending(bool sending) { m_sending = sending; }
void PosterShareActions::setErrorText(std::optional<QString> text) { m_errorText = std::move(text); }
QCoro::Task<> PosterShareActions::shareLink() { co_return; }

}  // namespace mirrow::app
