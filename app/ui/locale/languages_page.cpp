/*
 * Shows one button for each interface language and switches the app to the one tapped. The
 * constructor leaves the page empty; the first show event builds the frame and connects to the
 * locale model, and from then on each change the model signals rebuilds the rows through fill(). A
 * tap goes to switchLanguage(), whose callback posts a short message.
 */
#include "languages_page.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/locale_model.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/message_bar.h"
#include "ui/shell/widgets/page_frame.h"

namespace mirrow::app {
namespace {

constexpr int kLanguageSetMs = 4000;

}  // namespace

LanguagesPage::LanguagesPage(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("LanguagesPage")); }

const QStringList &LanguagesPage::languageCodes()
{
    // Each code has three uses: it is compared with the model's current language, it is the
    // translation key of the language's name, and it ends the row's object name.
    static const QStringList kCodes{QStringLiteral("en"), QStringLiteral("zh_hans")};
    return kCodes;
}

QString LanguagesPage::languageTitle(const QString &code)
{
    return LocaleModel::instance().translate(code, code, {}, code);
}

void LanguagesPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page appears. Without this guard a second one would
    // build another frame and connect to the model again, so every change would fill the page
    // twice.
    if (m_started)
        return;
    m_started = true;
    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(16, 12, 16, 12);
    m_column->setSpacing(10);
    PageFrameConfig config;
    config.body = body;
    config.titleText = translate(QStringLiteral("languages_title"));
    auto *frame = new PageFrame(std::move(config), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    fill();
    // A switch redraws the page in the new language, the new one marked.
    connect(&localeModelOf(this), &Listenable::changed, this, [this, frame] {
        if (auto *title = frame->findChild<QLabel *>(QStringLiteral("appBarTitle")))
            title->setText(translate(QStringLiteral("languages_title")));
        fill();
    });
}

void LanguagesPage::fill()
{
    // The layout and m_rows are emptied together, so rows() does not return buttons of an earlier
    // fill. The trailing stretch is a layout item too and is added again at the end.
    clearLayout(m_column, true);
    m_rows.clear();
    const Skin &skin = Skin::current();
    const QString current = localeModelOf(this).language();
    for (const QString &code : languageCodes()) {
        auto *row = new QPushButton(languageTitle(code), m_column->parentWidget());
        row->setObjectName(QStringLiteral("language_") + code);
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(52);
        row->setFont(textFont(16, code == current));
        row->setProperty("current", code == current);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 16px; color: %1; background: %2;"
                                          " border: 1px solid %3; border-radius: 10px; }")
                               .arg(cssColour(code == current ? skin.accent() : skin.textColour()),
                                    cssColour(skin.values().tileFill), cssColour(kDividerColour)));
        // The page may be gone before the switch has finished, so the callback tests the pointer
        // again before posting. The code is captured by value because a successful switch replaces
        // the rows.
        QPointer<LanguagesPage> self(this);
        connect(row, &QPushButton::clicked, this, [self, code] {
            if (!self)
                return;
            switchLanguage(self, code, [self](const QString &chosen) {
                if (self)
                    MessageBar::post(self, translate(QStringLiteral("language_set"), std::nullopt,
                                                     {{QStringLiteral("lang"), translate(chosen)}}),
                                     kLanguageSetMs);
            });
        });
        m_column->addWidget(row);
        m_rows.append(row);
    }
    m_column->addStretch(1);
}

}  // namespace mirrow::app
