#pragma once

#include <QAbstractButton>
#include <QColor>

class QPainter;
class QPointF;
class QVariantAnimation;

namespace mirrow::app {

// A glow of `colour` around a disc: solid out to `solidRadius`, then fading linearly to nothing over `blur`
// pixels. Plain colour fills only: Qt keeps a colour table (12 KB) for each distinct gradient it fills, up to
// 60, and an easing glow would be a new gradient every frame.
void paintGlow(QPainter &painter, const QPointF &centre, qreal solidRadius, qreal blur, const QColor &colour);

// The round connect button: a face of the skin's colour (the focus colour while it has the keyboard focus),
// an optional glow around it, and a child (the ring) centred on it. Glow and size changes ease over 300 ms.
class ConnectButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kEaseMs = 300;

    struct Style {
        int size = 150;
        QColor face;
        QColor focusFace;
    };

    explicit ConnectButton(const Style &style, QWidget *child = nullptr, QWidget *parent = nullptr);

    void setStyle(const Style &style);
    const Style &style() const { return m_style; }
    // Transparent or zero spread: no glow.
    void setGlow(const QColor &colour, qreal blur, qreal spread);
    const QColor &glowColour() const { return m_glowTarget; }
    qreal glowSpread() const { return m_spreadTarget; }

    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    QSize sizeHint() const override;

signals:
    // Pressed with the mouse or the keyboard.
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void layoutChild();

    Style m_style;
    QWidget *m_child = nullptr;
    QColor m_glowTarget = Qt::transparent;
    qreal m_blur = 10;
    qreal m_spreadTarget = 0;
    // Eased glow: 0 none, 1 the target.
    qreal m_glowLevel = 0;
    qreal m_shownSize = 0;
    QVariantAnimation *m_ease;
    qreal m_easeFromGlow = 0;
    qreal m_easeFromSize = 0;
};

}  // namespace mirrow::app
