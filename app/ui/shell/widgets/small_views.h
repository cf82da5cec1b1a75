#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace mirrow::app {

// A flat icon button of the app bars and menus: an icon of the icon font, `iconPixels` high, in a square 11 px
// larger, under a rounded highlight while hovered or pressed. It paints itself rather than through the kit's
// style sheet, so the splash's first frame, which comes before that sheet is applied, already shows it as
// every later frame does; and it draws its glyph only when shown, so a hidden one costs nothing.
class IconButton : public QToolButton {
    Q_OBJECT
public:
    IconButton(char32_t icon, int iconPixels, const QColor &colour, QWidget *parent = nullptr);
    char32_t iconCode() const { return m_icon; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
    QColor m_colour;
};

// A filled button with an icon and a bold label side by side (add device, upgrade).
class IconLabelButton : public QAbstractButton {
    Q_OBJECT
public:
    IconLabelButton(char32_t icon, const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
};

// "• " and an underlined text that opens as a link when clicked; nothing is logged.
class BulletLinkRow : public QLabel {
    Q_OBJECT
public:
    explicit BulletLinkRow(const QString &text, const QColor &colour = {}, QWidget *parent = nullptr);
    const QString &link() const { return m_link; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_link;
};

struct BookmarkTileConfig {
    // 0 takes the globe.
    char32_t icon = 0;
    QString label;
    // A picture as base64 text; shown instead of the icon when it decodes.
    QString logo;
    std::function<void()> onTap;
    bool loading = false;
};

// A 60 px tile with a picture (spinner while loading, the logo, else the icon) and a small label.
class BookmarkTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit BookmarkTile(BookmarkTileConfig config, QWidget *parent = nullptr);
    // What the picture shows: "spinner", "logo" or "icon".
    QString pictureKind() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BookmarkTileConfig m_config;
    QPixmap m_logo;
    QWidget *m_spinner = nullptr;
};

// The four-colour search mark, 24 x 24.
class SearchMarkIcon : public QWidget {
    Q_OBJECT
public:
    explicit SearchMarkIcon(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Paints the search mark on a canvas of `size`.
void paintSearchMark(QPainter &painter, const QSizeF &size);

}  // namespace mirrow::app
