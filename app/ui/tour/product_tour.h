#pragma once

#include <QColor>
#include <QKeyEvent>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "tour_contents.h"

class QPushButton;

namespace mirrow::app {

// Edge offsets of a band of the window, in logical pixels; an absent one leaves that edge free.
struct TourBand {
    std::optional<qreal> top, right, bottom, left;
    bool operator==(const TourBand &) const = default;
};

enum class TourFit { Fill, Contain, Cover, FitWidth, FitHeight, None, ScaleDown };
enum class TourSkipAlign { Left, Center, Right };

// How one step is laid out, read from its tour's layout options.
struct TourStepLayout {
    TourBand content;
    TourBand skip;
    TourBand controller;
    TourSkipAlign skipAlign = TourSkipAlign::Right;
    QColor shade{0, 0, 0};
    TourFit fit = TourFit::Cover;
};

// Reads a step's options: each band from a non-empty object of its key or else its default, the shade
// colour, and the fit ("contain" whatever the options say on a wide screen).
TourStepLayout tourStepLayout(const QVariantMap &options, bool wideScreen);
// An ARGB colour written as a decimal or "0x" hexadecimal integer, optionally signed; none when unreadable.
std::optional<QColor> tourColour(const QVariant &value);
// Where a picture of `size` lies in `box` with `fit`.
QRectF fittedPicture(const QSizeF &size, const QRectF &box, TourFit fit);
// The band's box in a window of `area`; `rowHeight` is what the band's content needs where only one of its
// vertical edges is given.
QRectF bandRect(const TourBand &band, const QRectF &area, qreal contentHeight);

// One step as the overlay shows it.
struct TourStep {
    QString picture;
    TourStepLayout layout;
    QString nextLabel;
    bool showPrevious = false;
};

// The layer over the whole window that shows a tour's steps: the shade, the picture (from `pictures`), a
// round skip button and a row of Previous and Next. Nothing is cut out of the shade. It draws only when
// something changes: no animation and no timer. Arrow keys move the focus between its buttons; Escape or a
// Back key skips.
class TourOverlay : public QWidget {
    Q_OBJECT
public:
    TourOverlay(QWidget *window, QList<TourStep> steps, QColor colour, qreal opacity, TourPictures &pictures);

    int currentStep() const { return m_index; }
    int stepCount() const { return int(m_steps.size()); }
    void next();
    void previous();
    void skip();
    // Whether it is in place over its window.
    bool inPlace() const { return isVisible() && parentWidget(); }
    // The screen whose tour it shows; empty for an overlay that belongs to no page.
    QString screen() const { return m_screen; }
    void setScreen(const QString &screen) { m_screen = screen; }
    // Takes the tour away without recording it as seen: its page went out of sight.
    void withdraw();

    std::function<void()> onFinish;
    // Answers whether the overlay may close.
    std::function<bool()> onSkip;

    QPushButton *nextButton() const { return m_next; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *skipButton() const { return m_skip; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showStep();
    void layOut();
    QCoro::Task<> loadPicture(int index, QString url);

    QList<TourStep> m_steps;
    TourPictures &m_pictureSource;
    QColor m_colour;
    qreal m_opacity;
    int m_index = 0;
    QPushButton *m_skip;
    QPushButton *m_previous;
    QPushButton *m_next;
    QWidget *m_row;
    QHash<int, QPixmap> m_pictures;
    QString m_screen;
};

// What a key does while a tour button has the focus.
enum class TourKeyEffect { None, FocusPrevious, FocusNext, FocusSkip, Skip };
struct TourKeyOutcome {
    TourKeyEffect effect = TourKeyEffect::None;
    bool consumed = false;
};
enum class TourButton { Next, Previous, Skip };
// The key table; `onScreen` says whether a button is there to take the focus.
TourKeyOutcome tourKey(TourButton focused, int key, const std::function<bool(TourButton)> &onScreen);

// The screen a finished tour leads to: its next-step screen when that is a page of the route table (never
// an action or a link: the name is the service's text), not the tour's own screen, and has unseen steps.
QString tourNextScreen(const TourDependencies &tours, const MergedTour &tour,
                       const std::function<bool(const QString &)> &isPage);

// Shows the tour of `screen` over the window of `context` once the tours are loaded, unless a tour or an
// ad dialog is up or the screen is not the page on top. Never raises.
QCoro::Task<> showProductTour(TourDependencies tours, QString screen, QPointer<QWidget> context);
// The overlay of the tour that shows now; none (tests).
TourOverlay *shownTourOverlay();

}  // namespace mirrow::app
