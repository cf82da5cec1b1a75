/*
 * Makes the picture widgets a dialog can show as its icon: an info glyph, a painted failure badge
 * and an error image from the theme. errorBadge() looks up the themed file and leaves the choice
 * to assetImageOrFallback(), which returns the tinted picture or, when there is none, the painted
 * badge.
 */
#include "dialog_icons.h"

#include <QLabel>
#include <QPainter>
#include <QWidget>

#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

constexpr int kIconSize = 60;
constexpr int kBadgeBorder = 3;
constexpr int kBadgeGlyph = 44;
const QColor kInfoYellow = QColor::fromRgba(0xFFFBC02D);

class FailureBadge final : public QWidget {
public:
    explicit FailureBadge(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("failureBadge"));
        setFixedSize(kIconSize, kIconSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kFailureRed, kBadgeBorder));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path: drawn on the bare rectangle, half of the 3-pixel ring
        // would be cut off. Pulled in by 1.5, its outer edge meets the widget's.
        const qreal half = kBadgeBorder / 2.0;
        painter.drawEllipse(QRectF(rect()).adjusted(half, half, -half, -half));
        paintIcon(painter, QRectF(rect()), icons::kClose, kBadgeGlyph, kFailureRed);
    }
};

QPixmap tinted(const QPixmap &source, const QColor &tint)
{
    QPixmap out = source;
    QPainter painter(&out);
    // SourceIn keeps the picture's transparency and replaces its colours, so only its shape
    // survives in the tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), tint);
    return out;
}

}  // namespace

QWidget *infoIcon(QWidget *parent)
{
    auto *icon = new IconView(icons::kInfo, kIconSize, kInfoYellow, parent);
    icon->setObjectName(QStringLiteral("infoIcon"));
    return icon;
}

QWidget *failureBadgeIcon(QWidget *parent) { return new FailureBadge(parent); }

QWidget *errorBadge(QWidget *parent)
{
    const QString themed = QStringLiteral("assets/images/themes/quenlark/error.png");
    QWidget *badge = assetImageOrFallback(assets::locate(themed) ? std::optional<QString>(themed) : std::nullopt,
                                          kFailureRed, QSize(kIconSize, kIconSize), failureBadgeIcon(), parent);
    // Overrides the name the chosen widget already has, so it is found as errorBadge whether
    // picture or fallback.
    badge->setObjectName(QStringLiteral("errorBadge"));
    return badge;
}

QWidget *assetImageOrFallback(const std::optional<QString> &assetPath, const QColor &tint, const QSize &size,
                              QWidget *fallback, QWidget *parent)
{
    // With no parent to ask for its screen's pixel ratio, 2 is assumed.
    const qreal ratio = parent ? parent->devicePixelRatioF() : 2.0;
    QPixmap picture = assetPath ? assets::pixmap(*assetPath, size, ratio) : QPixmap();
    if (picture.isNull()) {
        if (fallback) {
            fallback->setParent(parent);
            return fallback;
        }
        // An empty widget of no size spares callers a null check.
        auto *empty = new QWidget(parent);
        empty->setFixedSize(0, 0);
        return empty;
    }
    // The function owns the fallback: it is either returned or deleted here, so callers must not
    // keep using the pointer they passed.
    delete fallback;
    if (tint.isValid())
        picture = tinted(picture, tint);
    auto *label = plainLabel(parent);
    label->setObjectName(QStringLiteral("assetImage"));
    label->setPixmap(picture);
    label->setFixedSize(size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace mirrow::app
