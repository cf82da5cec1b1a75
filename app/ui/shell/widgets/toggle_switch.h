#pragma once

#include <QAbstractButton>
#include <QColor>

namespace mirrow::app {

// The kit's on/off switch: a rounded track in the skin's accent while on (grey while off) with a white knob
// at the end it stands for. A checkable button: a click or Space flips it and emits `clicked(bool)`; a
// caller that keeps the value elsewhere listens to `clicked` and sets the value it keeps with setChecked.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    // The track's colour while on; the skin's accent unless set.
    void setOnColour(const QColor &colour);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override { return rect().contains(position); }

private:
    QColor m_onColour;
};

}  // namespace mirrow::app
