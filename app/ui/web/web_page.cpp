/*
 * Builds a fixed placeholder for a web address: an icon over a translated notice, centred across
 * the page inside a page frame. The constructor does all the work and keeps the address only for
 * initUrl() to give back.
 */
#include "web_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/i18n/locale_model.h"
#include "platform/platform_registry.h"
#include "platform/web_view.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"

namespace mirrow::app {
namespace {

constexpr char32_t kWebIcon = 0xE4F0;  // the globe of bookmark tiles
constexpr int kIconPx = 56;
constexpr int kTextPx = 15;
constexpr int kInset = 32;

}  // namespace

WebPage::WebPage(QString initUrl, QWidget *parent) : QWidget(parent), m_initUrl(std::move(initUrl))
{
    setObjectName(QStringLiteral("webPage"));
    // The registry may hold no web-view component, so the pointer is tested before it is asked.
    // The answer only feeds hasEmbeddedView(); the layout below is the same either way.
    const auto component = platform::registry().find<platform::WebView>();
    // The address stays here: without an embedded view nothing else takes it.
    m_embedded = component && component->isAvailable();
    const Skin &skin = Skin::current();

    // Created without a parent because the frame that takes it is made last.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    // The stretches of 1 above and 2 below set the notice higher than the middle: of 300 spare
    // pixels, 100 go above and 200 below.
    column->addStretch(1);
    auto *icon = new IconView(kWebIcon, kIconPx, skin.values().secondary, body);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *text = plainLabel(translate(QStringLiteral("web_page_unavailable")), body);
    text->setObjectName(QStringLiteral("webPagePlaceholder"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(textFont(kTextPx));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(skin.textColour())));
    column->addWidget(text);
    column->addStretch(2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageFrame({.body = body}, this));
}

}  // namespace mirrow::app
