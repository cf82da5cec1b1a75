/*
 * Builds a static, vertically centred column: an icon beside the headline, then a title, a message
 * and, if given, the detail. The locale name picks one of two built-in text sets, and the shorter
 * constructor takes that name from the system. Colours and sizes are fixed here, so nothing has to
 * be loaded before the screen can be shown.
 */
#include "error_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "core/boot_stage.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/widgets/icon_view.h"

namespace mirrow::app {
namespace {

struct CrashTexts {
    QString title;
    QString message;
    QString error;
};

const CrashTexts kChinese{QStringLiteral("出错了！！！"), QStringLiteral("请联系支持以获取更多信息"),
                          QStringLiteral("错误")};
const CrashTexts kEnglish{QStringLiteral("Something went wrong !!!"),
                          QStringLiteral("Contact support for more information"), QStringLiteral("Error")};

// The same red twice: as text for style sheets and, below, as a colour for the icon.
constexpr auto kRed = "#F44336";
const QColor kIconRed = QColor::fromRgba(0xFFF44336);
constexpr int kHeadlineSize = 50;
constexpr int kTitleSize = 24;

QLabel *label(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(style);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    // Markup characters in a detail are shown as they are, not interpreted as rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

bool ErrorScreen::usesChinese(const QString &localeName)
{
    // Whole parts are compared, with case: "zh_CN" splits into "zh" and "CN" and matches, while
    // "en_US" does not.
    return localeName.split(QLatin1Char('_')).contains(QLatin1String("zh"));
}

ErrorScreen::ErrorScreen(const QString &detail, QWidget *parent) : ErrorScreen(detail, QLocale::system().name(), parent)
{
}

ErrorScreen::ErrorScreen(const QString &detail, const QString &localeName, QWidget *parent) : QWidget(parent)
{
    const CrashTexts &texts = usesChinese(localeName) ? kChinese : kEnglish;
    setObjectName(QStringLiteral("ErrorScreen"));
    // Keeps the icon to the left of the headline even when the application's layout runs right to
    // left.
    setLayoutDirection(Qt::LeftToRight);
    setAutoFillBackground(true);
    // The selector matches the object name set above, so the rule stays off the child labels;
    // renaming the screen means changing both.
    setStyleSheet(QStringLiteral("#ErrorScreen { background: white; }"));

    auto *column = new QVBoxLayout(this);
    column->addStretch();

    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *icon = new IconView(icons::kErrorOutline, kHeadlineSize, kIconRed, this);
    icon->setObjectName(QStringLiteral("errorIcon"));
    icon->setAccessibleName(texts.error);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *headline = label(texts.error + QLatin1Char(' ') + BootStage::text(),
                           QStringLiteral("color: %1; font-size: %2px; font-weight: 700;").arg(kRed).arg(kHeadlineSize),
                           this);
    headline->setObjectName(QStringLiteral("errorHeadline"));
    row->addWidget(headline);
    row->addStretch();
    column->addLayout(row);

    column->addSpacing(16);
    auto *title = label(texts.title,
                        QStringLiteral("color: #000000; font-size: %1px; font-weight: 700;").arg(kTitleSize), this);
    title->setObjectName(QStringLiteral("errorTitle"));
    column->addWidget(title);

    column->addSpacing(8);
    auto *message = label(texts.message, QStringLiteral("color: #000000;"), this);
    message->setObjectName(QStringLiteral("errorMessage"));
    column->addWidget(message);

    // An empty detail adds no label, so no blank line is left under the message.
    if (!detail.isEmpty()) {
        auto *detailLabel = label(detail, QStringLiteral("color: #000000;"), this);
        detailLabel->setObjectName(QStringLiteral("errorDetail"));
        column->addWidget(detailLabel);
    }
    column->addStretch();
}

}  // namespace mirrow::app
