#include "not_found_page.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/i18n/locale_model.h"
#include "core/router/router.h"
#include "widgets/kit_helpers.h"

namespace mirrow::app {

NotFoundPage::NotFoundPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("notFoundPage"));
    auto *layout = new QVBoxLayout(this);

    auto *title = plainLabel(translate(QStringLiteral("error_404")), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    layout->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *message = plainLabel(translate(QStringLiteral("error_404_body")), body);
    message->setObjectName(QStringLiteral("notFoundBody"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    bodyLayout->addWidget(message);
    auto *home = new QPushButton(translate(QStringLiteral("return_home")), body);
    home->setObjectName(QStringLiteral("returnHomeButton"));
    connect(home, &QPushButton::clicked, this, [this] {
        if (Router *router = Router::of(this))
            router->go(QStringLiteral("/"));
    });
    bodyLayout->addWidget(home, 0, Qt::AlignHCenter);
    scroll->setWidget(body);
    layout->addWidget(scroll);
}

}  // namespace mirrow::app
