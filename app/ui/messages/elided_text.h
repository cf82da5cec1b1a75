#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

#include "ui/shell/widgets/shaped_text.h"

namespace mirrow::app {

// Plain text wrapped onto at most `maxLines` lines, the last one ending in an ellipsis when the text does
// not fit.
class ElidedText : public QWidget {
    Q_OBJECT
public:
    ElidedText(const QString &text, int maxLines, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setColour(const QColor &colour);
    // The lines as drawn at the current width.
    QStringList visibleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Laid out once per width: painting and the layout's height queries ask for the same width again.
    const QStringList &linesFor(int width) const;
    // The part of the text its lines can show.
    QString laidOutText() const;

    QString m_text;
    mutable int m_laidOutWidth = -1;
    mutable QStringList m_lines;
    // The lines as one text, and its glyphs shaped once for the paints after the first.
    mutable QString m_drawn;
    ShapedText m_shaped;
    // The height heightForWidth gave, and for which width.
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
    mutable std::optional<QSize> m_hint;
    mutable std::optional<QSize> m_minimumHint;
    int m_maxLines;
    QColor m_colour;
};

}  // namespace mirrow::app
