#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace mirrow::app {

// The loading page's rounded progress bar with its percentage on top. The percentage is painted from glyph
// outlines, and the bar asks no font for its size: the splash's first frame then needs no font system.
class LoadingBar : public QWidget {
    Q_OBJECT
public:
    // The bar counts in thousandths so the rounding of the percentage stays the caller's.
    static constexpr int kMaximum = 1000;

    LoadingBar(const QColor &chunk, const QColor &text, QWidget *parent = nullptr);

    void setProgress(int value, const QString &text);
    int value() const { return m_value; }
    int maximum() const { return kMaximum; }
    QString text() const { return m_text; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_chunk;
    QColor m_textColour;
    int m_value = 0;
    QString m_text;
};

}  // namespace mirrow::app
