/*
 * Puts a translated message and a home button into a scrolling body inside the standard page
 * frame. Texts, font and colour are read once, during construction, so an existing page keeps them
 * if the language or skin changes later. The only action after that is the button's, which sends
 * the router to "/".
 */
#include "not_found_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/locale_model.h"
#include "core/router/router.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/scroll_hint_view.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {
constexpr int kNotFoundMessageSize = 16;
constexpr int kNotFoundInset = 24;
constexpr int kNotFoundGap = 24;
}  // namespace

NotFoundPage::NotFoundPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("notFoundPage"));
    const Skin &skin = Skin::current();

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(kNotFoundInset, kNotFoundInset, kNotFoundInset, kNotFoundInset);
    column->setSpacing(kNotFoundGap);
    auto *message = plainLabel(translate(QStringLiteral("error_404_body")), body);
    message->setObjectName(QStringLiteral("notFoundBody"));
    // Set explicitly so that a translation containing markup is shown literally.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setFont(textFont(kNotFoundMessageSize));
    message->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(skin.textColour())));
    column->addWidget(message);
    // The bar's back control (and Esc) return to the page the user came from; this button goes home.
    auto *home = new QPushButton(translate(QStringLiteral("return_home")), body);
    home->setObjectName(QStringLiteral("returnHomeButton"));
    home->setAccessibleName(home->text());
    applyButtonStyle(home, ButtonStyleName::Wide);
    connect(home, &QPushButton::clicked, this, [this] {
        // Looked up at the click, because the page may not be in the view tree yet while the
        // constructor runs; without a router the click does nothing.
        if (Router *router = Router::of(this))
            router->go(QStringLiteral("/"));
    });
    column->addWidget(home);
    // Takes up the spare height, keeping the message and button at the top.
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    // The frame reaches the page's edges; the 24 px inset applies to the body's content alone.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *frame = new PageFrame({.body = new ScrollHintView(body), .titleText = translate(QStringLiteral("error_404"))}, this);
    // Renames the frame's own title label, so from here on it is found as "pageTitle" and no
    // longer as "appBarTitle".
    if (auto *title = frame->findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setObjectName(QStringLiteral("pageTitle"));
    layout->addWidget(frame);
}

}  // namespace mirrow::app
