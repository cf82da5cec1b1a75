#include "ui/posters/poster_text_editor.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace mirrow::app {

PosterTextEditor::PosterTextEditor(QLineEdit *senderController, QPlainTextEdit *messageController,
                                   std::function<void()> onChanged, std::function<void()> onReset,
                                   std::function<void()> onSave, bool saveEnabled, QString kind, QWidget *parent)
    : QFrame(parent), m_sender(senderController), m_message(messageController), m_onChanged(std::move(onChanged)),
      m_onReset(std::move(onReset)), m_onSave(std::move(onSave)), m_saveEnabled(saveEnabled), m_kind(std::move(kind))
{
}

PosterTextEditor::~PosterTextEditor() = default;

void PosterTextEditor::setSaveEnabled(bool enabled) { m_saveEnabled = enabled; }
bool PosterTextEditor::isExpanded() const { return false; }
void PosterTextEditor::setExpanded(bool) {}
void PosterTextEditor::retranslate() {}
void PosterTextEditor::changeEvent(QEvent *event) { QFrame::changeEvent(event); }
bool PosterTextEditor::eventFilter(QObject *watched, QEvent *event) { return QFrame::eventFilter(watched, event); }
void PosterTextEditor::buildLayout() {}
void PosterTextEditor::refreshClearButtons() {}
void PosterTextEditor::fitMessageHeight() {}
void PosterTextEditor::edited() {}

}  // namespace mirrow::app
