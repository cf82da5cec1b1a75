/*
 * Centres the product name in bold 28 px type in an otherwise empty widget, using fixed text that
 * needs neither translations nor a skin.
 */
#include "loading_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mirrow::app {

LoadingPlaceholder::LoadingPlaceholder(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loadingPlaceholder"));
    auto *layout = new QVBoxLayout(this);
    auto *name = new QLabel(QStringLiteral("MirrowVPN"), this);
    name->setObjectName(QStringLiteral("rootTitle"));
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 700;"));
    layout->addWidget(name);
}

}  // namespace mirrow::app
