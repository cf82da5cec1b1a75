#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <functional>
#include <optional>

namespace mirrow::app {

struct MenuRowConfig {
    QString title;
    // Shown at the end, before the trailing icon.
    QString value;
    // The leading icon (an icon code point); 0 for none.
    char32_t icon = 0;
    // 0 takes the forward chevron.
    char32_t trailingIcon = 0;
    // Title, icon and value colour; default: the skin's row colours.
    QColor colour;
    // Title size; 0 takes 14 x fontScale.
    int fontSize = 0;
    qreal fontScale = 1.0;
    bool enabled = true;
    std::function<void()> onTap;
};

// One row of a menu: leading icon, title, value text and trailing icon. Enter or a click runs its action
// unless it is disabled.
class MenuRow : public QFrame {
    Q_OBJECT
public:
    explicit MenuRow(MenuRowConfig config, QWidget *parent = nullptr);

    const MenuRowConfig &config() const { return m_config; }
    // Drawn with the highlight: under the pointer, or holding a focus the keyboard gave it.
    bool isLit() const;
    // The colours in use: title, and icons with the value.
    QColor titleColour() const;
    QColor secondaryColour() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void activate();

    MenuRowConfig m_config;
    // The row is lit while the pointer is over it, and while it holds the focus only when the keyboard
    // brought it there: a click leaves the focus on the row, and the light must not stay behind the pointer.
    bool m_keyboardFocus = false;
};

// A card that holds menu rows in a column.
class MenuGroupCard : public QFrame {
    Q_OBJECT
public:
    explicit MenuGroupCard(const QList<QWidget *> &rows, QWidget *parent = nullptr);
};

}  // namespace mirrow::app
