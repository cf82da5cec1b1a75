#pragma once

#include <QColor>
#include <QString>
#include <optional>

#include "skin.h"

class QPainter;
class QRect;

namespace mirrow::app {

// A page's background: a picture (an asset path, drawn to cover the page, centred) or else a colour.
struct PageBackground {
    QColor colour;
    QString image;
};

// The given background, else the skin's picture, else the skin's colour.
PageBackground skinBackgroundDecoration(const Skin &skin, const std::optional<PageBackground> &background = {});
// Paints it over `rect`; a picture that cannot be loaded leaves the skin's colour.
void paintPageBackground(QPainter &painter, const QRect &rect, const PageBackground &background,
                         const Skin &skin = Skin::current());

}  // namespace mirrow::app
