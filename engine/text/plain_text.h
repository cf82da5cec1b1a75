#pragma once

#include <QString>

namespace mirrow::text {

// The form of `text` that a surface which reads markup whenever a text looks like it (a tooltip, a
// whatsThis, a label or message box left to guess the format, the tray icon's tooltip) shows exactly as
// written. A service's or a user's text must never be read as markup there: an <img> in it would make the
// program open and draw a local file (a FIFO holds the UI thread, a device fills the memory). A text such
// a surface would take as plain comes back unchanged; any other comes back escaped, inside the one
// element that keeps its spaces and line breaks, so it is drawn as the characters it holds and loads
// nothing. Every tooltip and whatsThis of the program goes through here; labels set Qt::PlainText.
QString plainForRichSurface(const QString &text);

}  // namespace mirrow::text
