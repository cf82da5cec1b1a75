#pragma once

#include <QFont>
#include <QStringList>
#include <QString>
#include <QTextOption>

namespace mirrow::app {

// A text wrapped at a width as its own layout sets it, so a widget is sized to what is drawn: a rounded
// line spacing times a count falls short by a pixel a line with fonts whose spacing is fractional.
struct WrappedLines {
    // The laid-out lines, counted up to one past the cap (more than the cap: the text does not fit).
    int count = 0;
    // The height of the first lines up to the cap, in whole pixels.
    int height = 0;
    // Where each counted line starts in the text.
    QList<int> starts;
};

// Lays `text` out in `font` at `width` pixels, lines placed on whole pixels one after another with the
// font's leading between them, as painted text and a plain text field place them. An empty text is one line.
WrappedLines wrapLines(const QString &text, const QFont &font, qreal width, int maxLines,
                       QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere);

// The lines of `text` as drawn in at most `maxLines` lines at `width`, broken at word boundaries, the last one
// taking the rest of the text and ending in an ellipsis when it does not fit.
QStringList elidedLines(const QString &text, const QFont &font, qreal width, int maxLines);

// The height of `lines` lines of `font`, whole pixels.
int linesHeight(const QFont &font, int lines);

}  // namespace mirrow::app
