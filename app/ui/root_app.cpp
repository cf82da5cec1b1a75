#include "root_app.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mirrow::app {

// Until the router lands, the root shows the product name where the splash will be.
RootApp::RootApp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RootApp"));
    auto *layout = new QVBoxLayout(this);
    auto *name = new QLabel(QStringLiteral("MirrowVPN"), this);
    name->setObjectName(QStringLiteral("rootTitle"));
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 700;"));
    layout->addWidget(name);
}

}  // namespace mirrow::app
