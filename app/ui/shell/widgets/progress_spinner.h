#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace mirrow::app {

// The circular progress indicator: an arc that turns while the spinner is visible, and stops when hidden,
// so an idle window costs nothing.
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    ProgressSpinner(qreal strokeWidth, const QColor &colour, int diameter, QWidget *parent = nullptr);

    qreal strokeWidth() const { return m_strokeWidth; }
    const QColor &colour() const { return m_colour; }
    void setColour(const QColor &colour);
    bool isSpinning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_strokeWidth;
    QColor m_colour;
    int m_diameter;
    qreal m_angle = 0;
    QVariantAnimation *m_turn;
};

}  // namespace mirrow::app
