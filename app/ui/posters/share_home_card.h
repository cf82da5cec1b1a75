#pragma once

#include <QPushButton>

class QLabel;

namespace mirrow::app {

class IconView;

// The home screen's small share card: the share icon and "share_home" as one card button that opens the
// referral page. The brand alias's skin stacks the icon over the label, the product's sets them side by
// side; while the card holds the keyboard focus its label is black, so it reads on the focused fill.
class ShareHomeCard : public QPushButton {
    Q_OBJECT
public:
    explicit ShareHomeCard(QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    IconView *icon() const { return m_icon; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void paintLabel();

    QLabel *m_label;
    IconView *m_icon;
};

}  // namespace mirrow::app
