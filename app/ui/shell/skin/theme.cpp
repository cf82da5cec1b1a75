#include "theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include "button_styles.h"
#include "first_frame.h"
#include "ui/shell/widgets/tab_bar_wheel.h"

namespace mirrow::app {
namespace {

// The product's typeface, then free ones of the same geometric kind, then the system's sans serif.
const QStringList kTextFamilies{QStringLiteral("Century Gothic"), QStringLiteral("URW Gothic"),
                                QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")};
constexpr int kBodyPixelSize = 14;
constexpr int kTabLabelSize = 16;
constexpr int kTabIndicator = 4;
constexpr int kCardRadius = 12;
constexpr int kFieldRadius = 4;
constexpr int kDropDownArrowWidth = 20;
constexpr int kHeadingSize = 18;
constexpr int kScrollBarWidth = 6;
constexpr const char *kMutedTextProperty = "mirrowMutedText";

QString rule(const QString &selector, const QString &body) { return selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n"); }

QString buttonSelector(const char *name)
{
    return QStringLiteral("QAbstractButton[%1=\"%2\"]").arg(QLatin1String(kButtonStyleProperty), QLatin1String(name));
}

QString roleSelector(const char *widget, const char *role)
{
    return QStringLiteral("%1[%2=\"%3\"]").arg(QLatin1String(widget), QLatin1String(kRoleProperty), QLatin1String(role));
}

}  // namespace

QString cssColour(const QColor &colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

QColor skinBorderColour() { return QColor::fromRgba(0xFF0EBA6C); }

QFont textFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies(kTextFamilies);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void setKitRole(QWidget *widget, const char *role)
{
    widget->setProperty(kRoleProperty, QString::fromLatin1(role));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void setMutedFieldText(QWidget *field)
{
    field->setProperty(kMutedTextProperty, true);
    field->style()->unpolish(field);
    field->style()->polish(field);
}

void giveListFrameASheet(QComboBox *box)
{
    // The list's frame is the view's parent; asking for the view makes both, here, away from the theme.
    if (QWidget *frame = box->view()->parentWidget())
        frame->setStyleSheet(QStringLiteral("/* none */"));
}

QString themeStyleSheet(const Skin &skin)
{
    const SkinValues &v = skin.values();
    QString css;
    css += wideButtonStyle(skin).styleSheet(buttonSelector("wide"));
    css += accentButtonStyle(skin).styleSheet(buttonSelector("accent"));
    css += compactButtonStyle(skin).styleSheet(buttonSelector("compact"));
    css += cardButtonStyle(skin).styleSheet(buttonSelector("card"), kBodyPixelSize);
    css += outlinedButtonStyle(skin, 0, 42, skin.buttonShape(), QMargins(8, 0, 8, 0))
               .styleSheet(buttonSelector("outlined"), kBodyPixelSize);

    css += rule(roleSelector("QFrame", "card"),
                QStringLiteral("background-color: %1; border-radius: %2px;").arg(cssColour(v.card)).arg(kCardRadius));
    css += rule(roleSelector("QLabel", "heading"), QStringLiteral("color: %1; font-size: %2px; font-weight: 700;")
                                                        .arg(cssColour(v.accent))
                                                        .arg(kHeadingSize));
    // The text colours of a field are in its palette (black text, grey hint; see textFieldDecoration): a
    // colour here would also make the hint a paler copy of the text.
    css += rule(roleSelector("QLineEdit", "textField"),
                QStringLiteral("background-color: white; border: 1px solid black; border-radius: %1px;"
                               " padding: 6px 8px;")
                    .arg(kFieldRadius));
    css += rule(roleSelector("QLineEdit", "textField") + QStringLiteral(":read-only"),
                QStringLiteral("background-color: %1;").arg(cssColour(QColor::fromRgba(0xFFE0E0E0))));
    // A drop-down field wears the text field's rounded box. Its arrow's area draws nothing of its own: the
    // platform's square button frame stood over the box's right-hand corners.
    const QString dropDown = roleSelector("QComboBox", "textField");
    css += rule(dropDown, QStringLiteral("background-color: white; color: black; border: 1px solid black;"
                                         " border-radius: %1px; padding: 6px 8px; combobox-popup: 0;")
                              .arg(kFieldRadius));
    css += rule(dropDown + QStringLiteral("[%1=\"true\"]").arg(QLatin1String(kMutedTextProperty)),
                QStringLiteral("color: %1;").arg(cssColour(QColor::fromRgba(kMutedFieldText))));
    css += rule(dropDown + QStringLiteral(":disabled"),
                QStringLiteral("background-color: %1;").arg(cssColour(QColor::fromRgba(0xFFE0E0E0))));
    css += rule(dropDown + QStringLiteral("::drop-down"),
                QStringLiteral("subcontrol-origin: padding; subcontrol-position: center right; width: %1px;"
                               " border: none; background: transparent;")
                    .arg(kDropDownArrowWidth));
    css += rule(dropDown + QStringLiteral("::down-arrow"),
                QStringLiteral("image: url(:/kit/drop_down_arrow.svg); width: 10px; height: 6px;"));
    // The list opens under the field as a plain list with one black line round it, not as the platform's
    // menu, whose own frame and margins stood round that line.
    css += rule(dropDown + QStringLiteral(" QAbstractItemView"),
                QStringLiteral("background-color: white; color: black; border: 1px solid black; outline: 0px;"
                               " selection-background-color: %1; selection-color: black;")
                    .arg(cssColour(QColor::fromRgba(0xFFEEEEEE))));
    css += rule(dropDown + QStringLiteral(" QAbstractItemView::item"),
                QStringLiteral("padding: 6px 8px; min-height: 24px;"));
    css += rule(roleSelector("QLabel", "fieldError"), QStringLiteral("color: %1;").arg(cssColour(v.fieldError)));
    css += rule(QStringLiteral("QTabBar::tab"),
                QStringLiteral("color: %1; font-size: %2px; background: transparent; padding: 8px 12px;"
                               " border-bottom: %3px solid transparent;")
                    .arg(cssColour(v.text))
                    .arg(kTabLabelSize)
                    .arg(kTabIndicator));
    css += rule(QStringLiteral("QTabBar::tab:selected"),
                QStringLiteral("border-bottom: %1px solid %2;").arg(kTabIndicator).arg(cssColour(v.accent)));
    // The kit's scroll bar: a thin rounded handle in the accent on no track, without arrows.
    css += rule(QStringLiteral("QScrollBar:vertical"),
                QStringLiteral("background: transparent; width: %1px; margin: 0px;").arg(kScrollBarWidth));
    css += rule(QStringLiteral("QScrollBar::handle:vertical"),
                QStringLiteral("background: %1; border-radius: %2px; min-height: 24px;")
                    .arg(cssColour(v.accent))
                    .arg(kScrollBarWidth / 2));
    css += rule(QStringLiteral("QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"),
                QStringLiteral("height: 0px; border: none; background: transparent;"));
    css += rule(QStringLiteral("QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"),
                QStringLiteral("background: transparent;"));
    return css;
}

namespace {

// The theme less its style sheet.
ThemeData themeLook(const Skin &skin)
{
    const SkinValues &v = skin.values();
    ThemeData theme;
    theme.font = textFont(kBodyPixelSize);

    QPalette &p = theme.palette;
    p.setColor(QPalette::Window, v.pageBackground);
    p.setColor(QPalette::WindowText, v.text);
    p.setColor(QPalette::Text, v.text);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Button, v.accent);
    p.setColor(QPalette::ButtonText, v.text);
    p.setColor(QPalette::Highlight, v.accent);
    p.setColor(QPalette::HighlightedText, v.text);
    p.setColor(QPalette::PlaceholderText, kMaterialGrey);
    p.setColor(QPalette::Link, v.accent);
    return theme;
}

void applyLook(QWidget *root, const ThemeData &theme)
{
    root->setPalette(theme.palette);
    root->setFont(theme.font);
    // Pages build their widgets before they join the window: a font taken from a widget then (to make it
    // bold or larger), or a style sheet's font rule resolved then, starts from the application's font, which
    // must therefore be the skin's too, or those texts come out in the system's sans.
    QApplication::setFont(theme.font);
    // How the kit's controls take the wheel is part of its feel, as their look is.
    installTabBarWheelScrolling();
}

}  // namespace

ThemeData buildThemeData(const Skin &skin)
{
    ThemeData theme = themeLook(skin);
    theme.styleSheet = themeStyleSheet(skin);
    return theme;
}

void applyTheme(QWidget *root, const Skin &skin)
{
    const ThemeData theme = buildThemeData(skin);
    // A sheet in place puts back the palette it saved when it was set: take it off before the new look.
    if (!root->styleSheet().isEmpty())
        root->setStyleSheet(QString());
    applyLook(root, theme);
    root->setStyleSheet(theme.styleSheet);
}

void applyThemeAfterFirstFrame(QWidget *root)
{
    applyLook(root, themeLook(Skin::current()));
    // The skin may be made anew before then, so the sheet is written from the one current at that time.
    engine::afterFirstFrame([root = QPointer<QWidget>(root)] {
        if (root)
            root->setStyleSheet(themeStyleSheet(Skin::current()));
    });
}

}  // namespace mirrow::app
