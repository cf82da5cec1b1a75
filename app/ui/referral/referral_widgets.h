#pragma once

#include <QComboBox>
#include <QList>
#include <functional>

class QAbstractButton;
class QFrame;
class QLabel;
class QVBoxLayout;
class QScrollArea;
class QWidget;

namespace mirrow::app {

// A vertical scroll area over `content` that shows the page's background through it.
QScrollArea *pageScrollArea(QWidget *content, const char *name);

// The 1.5 px gold outline the brand alias's skin adds to the points pages' second buttons.
void addAliasOutline(QAbstractButton *button);

// Starts a point request's busy state: `setBusy(true)` and a fresh progress overlay over `page`. The step
// returned (the request's done callback) closes the overlay and, while the page stands, ends the busy state.
std::function<void()> startBusyOverlay(QWidget *page, std::function<void(bool)> setBusy);

// Colours a drop-down's items: the current one in the accent, the others in 0xDD000000.
void colourSelectorItems(QComboBox *field);

// Fills a drop-down with one label per item, `isChosen`'s item current; picking an item hands it to `choose`.
template <typename Item>
void fillSelector(QComboBox *field, const QList<Item> &items, const std::function<QString(const Item &)> &label,
                  const std::function<bool(const Item &)> &isChosen, std::function<void(const Item &)> choose)
{
    for (const Item &item : items) {
        field->addItem(label(item));
        if (isChosen(item))
            field->setCurrentIndex(field->count() - 1);
    }
    field->setEnabled(!items.isEmpty());
    colourSelectorItems(field);
    QObject::connect(field, &QComboBox::activated, field, [items, choose = std::move(choose)](int index) {
        if (index >= 0 && index < items.size())
            choose(items.at(index));
    });
}

// Titles, balances and labels of the points pages in their sizes, plain text, centred and wrapped.
QLabel *pointsPageText(const QString &text, int pixelSize, bool bold, const QColor &colour = {}, const char *name = nullptr);
// The text colour on a points card: black in the alias look, white in the product's.
QColor onPointsCardText();
// A raised card of the points pages: the skin's card fill, rounded, holding `column` with `inset` inside.
QFrame *pointsCard(const char *name, int inset, QVBoxLayout *&column);
// A drop-down in the look of the app's text fields; its items in 0xDD000000, the chosen one in the accent.
QComboBox *pointsSelectorField(const char *name, const QString &hint);

}  // namespace mirrow::app
