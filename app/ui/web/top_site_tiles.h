#pragma once

#include <QFont>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

namespace mirrow::app {

class AdPicture;

// The side of a site's logo square, in the featured grid and in a list row.
inline constexpr int kTopSiteLogoSide = 40;

// A site's logo in `parent`, `box` large at its top left: its picture through the image cache, a small ring
// over it while it loads, an empty box when it fails. None for a site without a logo.
AdPicture *sitePicture(const QString &address, QSize box, QWidget *parent);

// A list row's logo: its own box of `box`, the picture in it.
QWidget *siteLogo(const QString &address, QSize box, QWidget *parent);

// A site: the whole row or tile opens its link.
class SiteButton : public QWidget {
public:
    explicit SiteButton(std::function<void()> tap, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_tap;
};

// A featured site: its logo square centred at the top and its caption under it, which the tile draws itself
// as a centred plain label would. Every widget of the page is styled by the theme's sheet when it is first
// shown: the tile is one, its picture a second and the ring over it, while it turns, a third.
class SiteTile : public SiteButton {
public:
    static constexpr int kCaptionGap = 5;

    SiteTile(const QString &caption, std::function<void()> tap, QWidget *parent);
    void setLogo(QWidget *logo);
    void setCaptionFont(const QFont &font);

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    void placeLogo();

    QString m_caption;
    QFont m_captionFont;
    QFont m_measuredFont;
    int m_captionHeight = 0;
    QPointer<QWidget> m_logo;
};

// The featured sites as a grid whose columns follow its width: n tiles and their gaps fill a row.
class FeaturedGrid : public QWidget {
public:
    explicit FeaturedGrid(QWidget *parent = nullptr);
    // `tile` is made in the grid: one moved in after it was built would be styled a second time.
    void addTile(SiteTile *tile) { m_tiles.append(tile); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    int place(int width, bool apply) const;

    QList<SiteTile *> m_tiles;
};

}  // namespace mirrow::app
