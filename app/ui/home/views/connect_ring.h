#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace mirrow::app {

// The dashed ring around the connection picture. While `spinning` it turns once every 3 s (backwards when
// `reverse`); at rest no animation runs, so an idle home screen costs nothing. The child sits centred with
// `childPadding` under it.
class ConnectRing : public QWidget {
    Q_OBJECT
public:
    // One full turn.
    static constexpr int kTurnMs = 3000;

    struct Config {
        QColor colour;
        qreal size = 140;
        qreal strokeWidth = 10;
        int childPadding = 10;
        int dashCount = 12;
        bool spinning = false;
        bool reverse = false;
    };

    explicit ConnectRing(const Config &config, QWidget *child = nullptr, QWidget *parent = nullptr);
    ~ConnectRing() override;

    // Takes the new values. A change of neither `spinning` nor `reverse` leaves the turn alone; stopping keeps
    // the ring at its current angle; anything else turns in the new direction from where the ring stands.
    void setConfig(const Config &config);
    const Config &config() const { return m_config; }
    void setColour(const QColor &colour);
    void setDashCount(int count);
    void setMotion(bool spinning, bool reverse);

    // Replaces the child (the old one is deleted).
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    // The angle the dashes start at, radians in [-π, π].
    qreal angle() const;
    // Whether the turn's animation is running now (it pauses while the ring is hidden).
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startTurning();
    void layoutChild();

    Config m_config;
    QPointer<QWidget> m_child;
    // Drives the progress of one turn, 0 to 1, repeating; the angle is the progress mapped onto the
    // direction's range.
    QVariantAnimation *m_turn;
    qreal m_progress = 0;
    // The direction of the turn as last started; a stopped ring keeps its angle whatever `reverse` says.
    bool m_turnReverse = false;
};

}  // namespace mirrow::app
