#include "anchored_footer_ad.h"

#include <QJsonArray>
#include <QVBoxLayout>
#include <algorithm>

namespace mirrow::app {

bool isAnchoredAd(const QJsonObject &item)
{
    // The loader keeps the behaviour as a set of words; an older item may still carry a text.
    const QJsonValue behaviour = item.value(QStringLiteral("field_behavior"));
    if (behaviour.isArray())
        return behaviour.toArray().contains(QStringLiteral("anchor"));
    return behaviour.toString().contains(QStringLiteral("anchor"));
}

int anchoredAdMaxHeight(std::optional<int> screenHeight)
{
    if (!screenHeight)
        return kAnchoredAdMaxHeightPx;
    return std::min(int(kAnchoredAdScreenShare * *screenHeight), kAnchoredAdMaxHeightPx);
}

QWidget *anchoredFooterAd(PlacementAdViews &ads, const std::optional<QJsonObject> &footerAd,
                          std::optional<int> screenHeight, std::function<void()> onClose, QWidget *parent)
{
    if (!footerAd || !isAnchoredAd(*footerAd))
        return nullptr;
    auto *container = new QWidget(parent);
    container->setObjectName(QStringLiteral("anchoredAdKey"));
    container->setAutoFillBackground(true);
    QPalette palette = container->palette();
    palette.setColor(QPalette::Window, Qt::black);
    container->setPalette(palette);
    container->setMaximumHeight(anchoredAdMaxHeight(screenHeight));
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    // The ad keeps its own size; the container does not grow for it.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    QWidget *ad = ads.adView(*footerAd, std::move(onClose), container);
    if (!ad) {
        delete container;
        return nullptr;
    }
    // Children never draw outside the container, so a tall ad is cut to the pinned height.
    layout->addWidget(ad);
    return container;
}

}  // namespace mirrow::app
