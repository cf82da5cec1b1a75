/*
 * Draws a gift card poster from route parameters. The constructor only stores them; the first show
 * event turns them into StoreCreditPosterInputs, lets storeCreditPoster decide what is drawn, and
 * build() then lays out the widgets from that result. A section without a value gets no widget at
 * all, so qrCode() and stateLabel() can be null even after the page was shown. The poster is not
 * worked out again on later shows.
 */
#include "gift_code_preview_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/session/per_user_records.h"
#include "api/session/user_model.h"
#include "core/i18n/locale_model.h"
#include "core/router/store_providers.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/qr_code_view.h"

namespace mirrow::app {
namespace {

// Whole pixels per module keep the code sharp: at 72 px a gift link would get one pixel a module.
constexpr int kPosterQrSide = 112;  // px
// QColor::fromRgba reads AARRGGBB and keeps the alpha byte, so the leading FF is needed for an
// opaque colour.
const QColor kCodePlate = QColor::fromRgba(0xFFEAE4CD);

// The skin's dynamic type decides: AliasSkin, or a class derived from it, gets the first colour
// and any other skin the second.
QColor posterBase(const Skin &skin) { return QColor::fromRgba(dynamic_cast<const AliasSkin *>(&skin) ? 0xFF122439 : 0xFF313F53); }

// The colour lives in the label's own style sheet, so a later setStyleSheet on the label drops it
// and has to name a colour again, as the code label in build() does.
QLabel *posterText(const QString &text, int pixelSize, bool bold, const QColor &colour, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(textFont(pixelSize, bold));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColour(colour)));
    return label;
}

// Keeps a missing parameter apart from an empty one: an absent key gives none, while a key holding
// "" gives an optional with an empty string in it.
std::optional<QString> textParameter(const QVariantMap &parameters, const char *key)
{
    const QVariant value = parameters.value(QString::fromLatin1(key));
    return value.isValid() && !value.isNull() ? std::optional(value.toString()) : std::nullopt;
}

}  // namespace

GiftCodePreviewPage::GiftCodePreviewPage(QVariantMap parameters, QWidget *parent)
    : QWidget(parent), m_parameters(std::move(parameters))
{
    setObjectName(QStringLiteral("GiftCodePreviewPage"));
}

void GiftCodePreviewPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page that is hidden and shown again gets another show event. Building twice would add a
    // second set of widgets, and a QWidget that already has a layout refuses another.
    if (m_started)
        return;
    m_started = true;
    const QVariant card = m_parameters.value(QStringLiteral("card"));
    StoreCreditPosterInputs inputs;
    inputs.boundaryKey = QStringLiteral("store_credit_poster");
    // The variant must hold exactly a StoreCredit. Anything else, or no card at all, falls back to
    // "card_no"; message and sender then stay empty and cardState stays unset, so the poster shows
    // no state.
    if (card.metaType() == QMetaType::fromType<StoreCredit>()) {
        const StoreCredit credit = card.value<StoreCredit>();
        inputs.code = credit.number;
        inputs.message = credit.message.value_or(QString());
        inputs.senderName = credit.senderName.value_or(QString());
        inputs.cardState = credit.state;
    } else {
        inputs.code = textParameter(m_parameters, "card_no").value_or(QString());
    }
    // The route hands over a link only from the app's own navigation; a location's query never sets it.
    inputs.link = textParameter(m_parameters, "gift_link");
    const UserModel *users = readStore<UserModel>(this);
    // The uid needs a model, a signed-in session and a loaded user. If one of them is lacking it
    // is empty, and a link built for the code then carries no "u" parameter.
    const QString uid = users && users->isSignedIn() && users->user() ? users->user()->uid.value_or(QString()) : QString();
    m_poster = storeCreditPoster(inputs, uid);
    build();
}

void GiftCodePreviewPage::build()
{
    const Skin &skin = Skin::current();
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(area);
    // The style sheet below selects this widget by name, so both must change together. A plain
    // QWidget selector would reach every descendant of the scroll area, the poster's parts
    // included.
    content->setObjectName(QStringLiteral("giftPreviewContent"));
    area->setStyleSheet(QStringLiteral("QScrollArea, QWidget#giftPreviewContent { background: transparent; }"));
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(20, 12, 20, 20);

    auto *poster = new QFrame(content);
    poster->setObjectName(QStringLiteral("giftPoster"));
    // The name selector keeps the rule on this frame. Without a selector, Qt would apply the
    // background and radius to the child widgets too.
    poster->setStyleSheet(QStringLiteral("#giftPoster { background: %1; border-radius: 16px; }").arg(cssColour(posterBase(skin))));
    auto *column = new QVBoxLayout(poster);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    // An empty message or sender adds no label, so it leaves no blank row and no extra spacing in
    // the column.
    if (!m_poster.message.isEmpty()) {
        QLabel *message = posterText(m_poster.message, 18, false, Qt::white, poster);
        message->setObjectName(QStringLiteral("giftPosterMessage"));
        message->setAlignment(Qt::AlignCenter);
        column->addWidget(message);
    }
    if (!m_poster.senderName.isEmpty()) {
        QLabel *sender = posterText(QStringLiteral("— ") + m_poster.senderName, 14, false, Qt::white, poster);
        sender->setObjectName(QStringLiteral("giftPosterSender"));
        sender->setAlignment(Qt::AlignRight);
        column->addWidget(sender);
    }
    column->addSpacing(16);
    if (m_poster.code) {
        auto *box = new QFrame(poster);
        box->setObjectName(QStringLiteral("giftCodeBox"));
        // The box has the poster's own colour at 75 % opacity and lies over that same colour, so
        // the accent border is what sets it apart.
        QColor boxFill = posterBase(skin);
        boxFill.setAlphaF(0.75);
        box->setStyleSheet(QStringLiteral("#giftCodeBox { background: %1; border: 1.5px solid %2; border-radius: 10px; }")
                               .arg(cssColour(boxFill), cssColour(skin.accent())));
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(12, 10, 12, 10);
        QLabel *caption = posterText(posterCodeCaption(m_poster.posterType), 12, false, skin.accent(), box);
        caption->setAlignment(Qt::AlignCenter);
        boxColumn->addWidget(caption);
        QLabel *code = posterText(*m_poster.code, 20, true, Qt::black, box);
        code->setObjectName(QStringLiteral("giftPosterCode"));
        code->setAlignment(Qt::AlignCenter);
        // This replaces the whole style sheet from posterText, so the text colour is stated again
        // beside the plate's background.
        code->setStyleSheet(QStringLiteral("color: black; background: %1; border-radius: 12px; padding: 6px 16px;")
                                .arg(cssColour(kCodePlate)));
        // Starting from the label's current font keeps the 20 px bold face; only the spacing
        // changes, by 4 extra pixels between characters.
        QFont spaced = code->font();
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 4);
        code->setFont(spaced);
        boxColumn->addWidget(code);
        // The state sits inside the code box, so a poster without a code shows no state even if it
        // has a label for one.
        if (m_poster.stateLabel) {
            m_state = posterText(*m_poster.stateLabel, 12, false, kFaintWhite, box);
            m_state->setObjectName(QStringLiteral("giftPosterState"));
            m_state->setAlignment(Qt::AlignCenter);
            m_state->setContentsMargins(10, 0, 10, 8);
            boxColumn->addWidget(m_state);
        }
        column->addWidget(box);
    }
    if (m_poster.link) {
        column->addSpacing(12);
        auto *row = new QHBoxLayout;
        QLabel *caption = posterText(posterQrCaption(m_poster.posterType, m_poster.useAltQrLabel), 12, false, skin.accent(), poster);
        caption->setObjectName(QStringLiteral("giftPosterQrCaption"));
        row->addWidget(caption, 1);
        auto *plate = new QFrame(poster);
        plate->setObjectName(QStringLiteral("giftQrPlate"));
        plate->setStyleSheet(QStringLiteral("#giftQrPlate { background: white; border-radius: 12px; }"));
        auto *plateLayout = new QVBoxLayout(plate);
        plateLayout->setContentsMargins(10, 10, 10, 10);
        // The view gets the plate as its parent at once, and whether the link fitted into a code
        // can be asked right after construction.
        m_qr = new QrCodeView(*m_poster.link, kPosterQrSide, plate);
        // When encoding fails the view remains a child of the plate outside its layout, so it has
        // to be hidden or it could show over the link text. qrCode() still returns it then: a
        // non-null result does not mean that a code is drawn.
        if (m_qr->encoded()) {
            plateLayout->addWidget(m_qr);
        } else {
            // Too much data for a code: the link itself, to be typed.
            m_qr->hide();
            QLabel *link = posterText(*m_poster.link, 10, false, Qt::black, plate);
            // The link takes the width the code would have had, so the caption beside the plate
            // keeps its room.
            link->setFixedWidth(kPosterQrSide);
            link->setAlignment(Qt::AlignCenter);
            plateLayout->addWidget(link);
        }
        row->addWidget(plate);
        column->addLayout(row);
    }
    outer->addWidget(poster);
    // The stretch takes the spare height, so a short poster stays at the top instead of growing to
    // fill the page.
    outer->addStretch(1);
    // The scroll area takes ownership of the content here. QScrollArea expects the content's
    // layout to be in place before this call, so it comes after the poster is assembled.
    area->setWidget(content);

    PageFrameConfig config;
    config.body = area;
    // The gift wording is listed before the store-credit wording, the same order as the poster's
    // caption keys.
    config.titleText = translateFirst({QStringLiteral("gift_poster_page_title"), QStringLiteral("store_credit_poster_page_title")});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageFrame(std::move(config), this));
}

}  // namespace mirrow::app
