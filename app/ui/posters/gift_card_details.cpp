/*
 * Builds a framed card with what is known of one gift card's dates and use. makeIfNeeded first
 * decides whether there is anything to tell, and only then runs the constructor, which fills one
 * column from top to bottom: an expiry box, or a used box with redeemer and redemption date, then
 * the creation date. The content is fixed at construction, so a changed card needs a new object.
 */
#include "gift_card_details.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QLabel>

#include "core/i18n/locale_model.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

constexpr char32_t kExpiryIcon = icons::kGiftExpiry;
constexpr char32_t kUsedIcon = icons::kGiftUsed;
constexpr int kIconSize = 28;
constexpr int kTitleSize = 18;
const QColor kExpiryYellow = QColor::fromRgba(0xFFFBC02D);
const QColor kUsedGrey = QColor::fromRgba(0xFF9E9E9E);

// The day is that of the local zone: 23:30 UTC reads as the next day in a zone one hour ahead.
QString day(const QDateTime &time) { return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")); }

QLabel *detailText(const QString &text, int size, bool bold, const QColor &colour, const char *name)
{
    // Made without a parent; the widget whose layout takes the label becomes its owner.
    QLabel *label = plainLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(textFont(size, bold));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(cssColour(colour)));
    return label;
}

// A tinted box with its icon beside a title and lines under it.
QFrame *statusBox(const QColor &tint, int tintPercent, bool border, IconView *icon, const QList<QWidget *> &lines, const char *name)
{
    auto *box = new QFrame;
    box->setObjectName(QString::fromLatin1(name));
    QColor fill = tint;
    // Only the fill is thinned: 10 percent gives an alpha of 0.1, while the border below keeps the
    // full tint.
    fill.setAlphaF(tintPercent / 100.0);
    // The rule names this one box because QLabel is a QFrame too; a plain QFrame selector would
    // also give the lines inside a fill and a border.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 8px; %3 }")
                           .arg(QString::fromLatin1(name), cssColour(fill),
                                border ? QStringLiteral("border: 1px solid %1;").arg(cssColour(tint)) : QString()));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    for (QWidget *line : lines)
        column->addWidget(line);
    // The stretch hands the column all the width the icon leaves, which the word-wrapped lines
    // then fill.
    row->addLayout(column, 1);
    return box;
}

// A label over its value.
QWidget *labelled(const QString &label, const QString &value, const QColor &colour, const char *name)
{
    auto *pair = new QWidget;
    pair->setObjectName(QString::fromLatin1(name));
    auto *column = new QVBoxLayout(pair);
    column->setContentsMargins(4, 6, 4, 6);
    column->setSpacing(2);
    QColor faint = colour;
    // 179 of 255 is about 70 percent opacity, which sets the label back behind its value.
    faint.setAlpha(179);
    column->addWidget(detailText(label, 13, false, faint, "detailLabel"));
    column->addWidget(detailText(value, 15, true, colour, "detailValue"));
    return pair;
}

}  // namespace

GiftCardDetails *GiftCardDetails::makeIfNeeded(const StoreCredit &card, QWidget *parent)
{
    const bool used = card.state == QLatin1String("used");
    // A used card gets its details even without any date, as the used box needs none. Any other
    // card needs a creation or expiry date: one in state "enable" with neither gives null.
    if (!used && !card.time && !card.expirationDate)
        return nullptr;
    return new GiftCardDetails(card, parent);
}

GiftCardDetails::GiftCardDetails(const StoreCredit &card, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("giftCardDetails"));
    const Skin &skin = Skin::current();
    // Matters only for the colour of the mark in the used box further down.
    const bool alias = dynamic_cast<const AliasSkin *>(&skin) != nullptr;
    const QColor text = skin.textColour();
    setStyleSheet(QStringLiteral("QFrame#giftCardDetails { background: %1; border-radius: 12px; }").arg(cssColour(skin.values().card)));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // Records whether a box stands above the creation date, which then needs a divider.
    bool boxShown = false;
    const bool used = card.state == QLatin1String("used");
    // A used card no longer shows its expiry date, even if it has one, so the two boxes never
    // appear together.
    if (!used && card.expirationDate) {
        column->addWidget(statusBox(
            kExpiryYellow, 10, true, new IconView(kExpiryIcon, kIconSize, kExpiryYellow),
            {detailText(translateFirst({QStringLiteral("gift_expiration_date_label"), QStringLiteral("store_credit_expiration_date_label"),
                                        QStringLiteral("expiration_date_label")}),
                        kTitleSize, true, text, "giftExpiryTitle"),
             detailText(day(*card.expirationDate), 14, false, text, "giftExpiryDate")},
            "giftExpiryBox"));
        boxShown = true;
    }
    if (used) {
        QList<QWidget *> lines{detailText(translateFirst({QStringLiteral("gift_code_used_title"), QStringLiteral("store_credit_used_title")}),
                                          kTitleSize, true, text, "giftUsedTitle")};
        const QString subtitle = translateFirst({QStringLiteral("gift_code_used_subtitle"), QStringLiteral("store_credit_used_subtitle")}, QString());
        // With an empty subtitle the box holds the title alone.
        if (!subtitle.isEmpty())
            lines << detailText(subtitle, 14, false, text, "giftUsedSubtitle");
        // The mark is black on an AliasSkin and white on other skins, at about 70 percent opacity.
        QColor mark = alias ? QColor(Qt::black) : QColor(Qt::white);
        mark.setAlpha(179);
        column->addWidget(statusBox(kUsedGrey, 40, false, new IconView(kUsedIcon, kIconSize, mark), lines, "giftUsedBox"));
        boxShown = true;
        // Redeemer and redemption date are shown independently, each bringing its own divider; the
        // used box is already above them, so no check is needed.
        if (!card.redeemer.isEmpty()) {
            column->addWidget(insetDivider());
            column->addWidget(labelled(translateFirst({QStringLiteral("gift_redeemer_label"), QStringLiteral("store_credit_redeemer_label"),
                                                       QStringLiteral("redeemer_label")}),
                                       card.redeemer, text, "giftRedeemer"));
        }
        if (card.redeemTime) {
            column->addWidget(insetDivider());
            column->addWidget(labelled(translateFirst({QStringLiteral("gift_redeemed_date_label"), QStringLiteral("store_credit_redeemed_date_label"),
                                                       QStringLiteral("redeemed_date_label")}),
                                       day(*card.redeemTime), text, "giftRedeemedDate"));
        }
    }
    // Shown for used and unused cards alike. A card with nothing but a creation date gets this
    // single pair and no divider.
    if (card.time) {
        if (boxShown)
            column->addWidget(insetDivider());
        column->addWidget(labelled(translateFirst({QStringLiteral("gift_created_date_label"), QStringLiteral("store_credit_created_date_label"),
                                                   QStringLiteral("created_date_label")}),
                                   day(*card.time), text, "giftCreatedDate"));
    }
}

}  // namespace mirrow::app
