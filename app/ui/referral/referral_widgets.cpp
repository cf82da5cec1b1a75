/*
 * Builds the widgets the points pages share, from the scrolling frame to labels, cards and
 * drop-downs, and runs the busy overlay around a request. The scroll area, card and drop-down come
 * back without a parent, so the caller has to place them. Colours that depend on the skin are
 * worked out at the moment of the call and stay until code sets them again.
 */
#include "referral_widgets.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <QPointer>
#include <QScrollArea>

#include "agent_card.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"

namespace mirrow::app {
namespace {

const QColor kAliasOutlineGold = QColor::fromRgba(0xFFF8B500);
const QColor kSelectorItemText = QColor::fromRgba(kMutedFieldText);
const QColor kProductBoxFill = QColor::fromRgba(0xFF313F53);

}  // namespace

QScrollArea *pageScrollArea(QWidget *content, const char *name)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QString::fromLatin1(name));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // QScrollArea gives its content an auto-filled background in setWidget; the second selector
    // reaches that content, which sits under the viewport, and keeps it transparent.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

void addAliasOutline(QAbstractButton *button)
{
    if (!aliasSkinShowing())
        return;
    // The selector uses the object name, so the button must be named before this call. The sheet
    // replaces the one the button had.
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { border: 1.5px solid %2; }").arg(button->objectName(), cssColour(kAliasOutlineGold)));
}

// Marks the page busy, shows the overlay and returns the function that undoes both. The caller
// must run that function in every outcome, or the page stays busy.
std::function<void()> startBusyOverlay(QWidget *page, std::function<void(bool)> setBusy)
{
    setBusy(true);
    const LoadingOverlayController overlay = newLoadingOverlayController();
    showLoadingOverlay(overlay, page);
    QPointer<QWidget> guard(page);
    return [guard, overlay, setBusy = std::move(setBusy)] {
        dismissLoadingOverlay(overlay);
        // The overlay is dismissed even when the page is gone, but setBusy writes into the page
        // and so needs it alive.
        if (guard)
            setBusy(false);
    };
}

void colourSelectorItems(QComboBox *field)
{
    const QColor accent = Skin::current().accent();
    // The colours are stored per item, so this has to run again whenever the selection or the
    // items change.
    for (int i = 0; i < field->count(); ++i)
        field->setItemData(i, i == field->currentIndex() ? accent : kSelectorItemText, Qt::ForegroundRole);
}

// Titles, balances and labels in the sizes the page uses.
QLabel *pointsPageText(const QString &text, int pixelSize, bool bold, const QColor &colour, const char *name)
{
    QLabel *label = plainLabel(text);
    label->setFont(textFont(pixelSize, bold));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    if (colour.isValid())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(colour)));
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}


QColor onPointsCardText() { return aliasSkinShowing() ? QColor(Qt::black) : QColor(Qt::white); }


// A raised card of the page: the skin's card fill, rounded, holding a column with `inset` inside.
QFrame *pointsCard(const char *name, int inset, QVBoxLayout *&column)
{
    auto *card = new QFrame;
    card->setObjectName(QString::fromLatin1(name));
    // Selecting by name keeps the fill and rounding off frames nested in the card.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }")
                            .arg(QString::fromLatin1(name), cssColour(aliasSkinShowing() ? QColor(Qt::white) : kProductBoxFill)));
    column = new QVBoxLayout(card);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(8);
    return card;
}


// A drop-down in the look of the app's text fields; its items in 0xDD000000, the chosen one in the accent.
QComboBox *pointsSelectorField(const char *name, const QString &hint)
{
    auto *field = new QComboBox;
    giveListFrameASheet(field);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(hint);
    field->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    field->setMinimumContentsLength(8);
    field->setMinimumHeight(44);
    field->setFont(textFont(16));
    setKitRole(field, "textField");
    setMutedFieldText(field);
    return field;
}

}  // namespace mirrow::app
