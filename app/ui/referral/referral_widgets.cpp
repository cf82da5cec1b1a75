#include "referral_widgets.h"

#include <QAbstractButton>
#include <QPointer>
#include <QScrollArea>

#include "agent_card.h"
#include "ui/shell/dialogs/loading_overlay.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"

namespace mirrow::app {
namespace {

const QColor kAliasOutlineGold = QColor::fromRgba(0xFFF8B500);
const QColor kSelectorItemText = QColor::fromRgba(0xDD000000);

}  // namespace

QScrollArea *pageScrollArea(QWidget *content, const char *name)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QString::fromLatin1(name));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

void addAliasOutline(QAbstractButton *button)
{
    if (!aliasSkinShowing())
        return;
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { border: 1.5px solid %2; }").arg(button->objectName(), cssColour(kAliasOutlineGold)));
}

std::function<void()> startBusyOverlay(QWidget *page, std::function<void(bool)> setBusy)
{
    setBusy(true);
    const LoadingOverlayController overlay = newLoadingOverlayController();
    showLoadingOverlay(overlay, page);
    QPointer<QWidget> guard(page);
    return [guard, overlay, setBusy = std::move(setBusy)] {
        dismissLoadingOverlay(overlay);
        if (guard)
            setBusy(false);
    };
}

void colourSelectorItems(QComboBox *field)
{
    const QColor accent = Skin::current().accent();
    for (int i = 0; i < field->count(); ++i)
        field->setItemData(i, i == field->currentIndex() ? accent : kSelectorItemText, Qt::ForegroundRole);
}

}  // namespace mirrow::app
