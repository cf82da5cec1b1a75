#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include "ui/menus/menu_item.h"

namespace mirrow::app {

class ScrollHintView;
class TourRequests;

// One contact entry: a 75 px square (a circle under the product skin) outlined in the entry's colour with
// its icon, the title under it. An entry that cannot be opened is drawn the same and ignores taps.
class ContactTile : public QAbstractButton {
    Q_OBJECT
public:
    ContactTile(const MenuItem &item, int width, QWidget *parent = nullptr);

    const MenuItem &item() const { return m_item; }
    const QColor &colour() const { return m_colour; }
    bool opens() const { return m_opens; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MenuItem m_item;
    QColor m_colour;
    int m_width;
    int m_titleHeight = 0;
    bool m_opens = true;
};

// The tiles in rows that wrap, spread evenly across the width, a fixed gap between rows.
class TileFlow : public QWidget {
    Q_OBJECT
public:
    TileFlow(int slotWidth, int rowGap, QWidget *parent = nullptr);
    void setTiles(const QList<QWidget *> &tiles);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool place) const;

    QList<QWidget *> m_tiles;
    int m_slotWidth;
    int m_rowGap;
};

// The page of the route "contact": the contact and help entries of the configuration as tiles. A tile opens
// its route or link; the page redraws after a sign-in, a sign-out and a change of language. It asks for its
// tour when it first shows.
class ContactPage : public QWidget {
    Q_OBJECT
public:
    explicit ContactPage(TourRequests &tours, QWidget *parent = nullptr);

    QList<ContactTile *> tiles() const;
    // The tile's tap: its route opened from the root navigator; signing out asks first.
    void openTile(const MenuItem &item);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill();

    TourRequests &m_tours;
    bool m_started = false;
    TileFlow *m_flow = nullptr;
    ScrollHintView *m_scroll = nullptr;
};

// The configured link of a contact entry ("liveChat", "telegram", ...); none when the configuration has none.
std::optional<QString> configuredContactEntryLink(const QString &entry);

}  // namespace mirrow::app
