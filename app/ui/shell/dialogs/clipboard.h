#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace mirrow::app {

// How long the "copied" message stays.
inline constexpr int kClipboardNoticeMs = 4000;

// Puts `text` on the system clipboard, then, while `context` is still shown, says so for 4 s with the
// translation of "clipboard_copied" (its `text` placeholder filled with `label`).
QCoro::Task<> copyToClipboard(QWidget *context, QString text, QString label = {});

}  // namespace mirrow::app
