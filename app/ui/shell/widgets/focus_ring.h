#pragma once

#include <QPointer>
#include <QWidget>

namespace mirrow::app {

// The kit's mark of where the keyboard is: an outline in the skin's accent around the control that Tab or
// Shift+Tab moved the keyboard to, drawn over everything inside `root` and letting clicks through. A click
// or any other way of moving the keyboard hides it, so pointer users never see it.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    explicit FocusRing(QWidget *root);
    ~FocusRing() override;

    // The control the ring is drawn around now; null while it is hidden.
    QWidget *target() const { return isVisible() ? m_target.data() : nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow(QWidget *widget);
    void place();

    QPointer<QWidget> m_root;
    QPointer<QWidget> m_target;
};

}  // namespace mirrow::app
