#pragma once

#include <QAbstractButton>
#include <QColor>

namespace mirrow::app {

struct SideMenuRowConfig {
    QString title;
    // An icon code point; 0 for none.
    char32_t icon = 0;
    int iconSize = 24;
    int titleSize = 20;
    // Icon and title.
    QColor colour;
    // The least room above and below the row's content.
    int verticalPadding = 6;
};

// One compact row of the side menu: the icon and the title beside it, in one colour. A click runs the
// row's action (its `clicked` signal); a row without an action is left disabled by its page.
class SideMenuRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SideMenuRow(SideMenuRowConfig config, QWidget *parent = nullptr);

    const SideMenuRowConfig &config() const { return m_config; }
    // Drawn with the highlight: under the pointer, or holding a focus the keyboard gave it.
    bool isLit() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    SideMenuRowConfig m_config;
    // A click leaves the focus on the row: its light follows the pointer, and the focus only from the keyboard.
    bool m_keyboardFocus = false;
};

}  // namespace mirrow::app
