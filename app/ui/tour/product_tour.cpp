/*
 * Puts a guided tour, one picture per step, over a whole window and records it as seen when the
 * user finishes or skips it. showProductTour waits for the tours, checks that the screen is still
 * on top, turns the merged options into steps and hands them to a TourOverlay. The overlay starts
 * loading its pictures at once, and showStep, layOut and paintEvent work from the current index.
 * Parsing, geometry and key handling are free functions without widget state. A shared "tour
 * showing" flag in ProductTours keeps a second tour away, so the paths that end a tour must clear
 * it.
 */
#include "product_tour.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "core/pictures/picture_format.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "core/router/router.h"
#include "tour_presence.h"
#include "ui/content/ad_parts.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/icon_engine.h"

namespace mirrow::app {
namespace {

// Opaque black as ARGB, used for the shade when an option has no readable colour.
constexpr quint32 kDefaultShade = 0xFF000000u;
constexpr qreal kDefaultOpacity = 0.8;
constexpr char32_t kCloseGlyph = 0xEF5A;
constexpr int kSkipButtonSize = 27;
// Counted into the button's fixed size: 27 + 2 * 10 makes a 47 px widget around a 27 px circle.
constexpr int kSkipMargin = 10;
constexpr int kRowPadding = 10;
constexpr int kButtonPadding = 10;
constexpr int kButtonWidth = 180;
constexpr int kButtonHeight = 50;

// The QPointer turns null by itself when the overlay is destroyed, so no close path has to reset
// it.
QPointer<TourOverlay> &shownOverlay()
{
    static QPointer<TourOverlay> overlay;
    return overlay;
}

// Reads through text, so the number 12 and the string " 12 " both give 12, while "12px" gives
// none. None differs from 0: an absent edge is free, a zero edge is pinned to the window.
std::optional<qreal> edgeOf(const QVariantMap &band, const char *key)
{
    const QVariant value = band.value(QLatin1String(key));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const qreal number = value.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<qreal>(number) : std::nullopt;
}

// The default is replaced as a whole, not merged: a skipPosition of {"left": 5} loses the default
// top and right edges. An empty object or a value that is not a map gives the default.
QVariantMap chosenBand(const QVariantMap &options, const char *key, const QVariantMap &fallback)
{
    const QVariant value = options.value(QLatin1String(key));
    const QVariantMap band = value.toMap();
    return value.typeId() == QMetaType::QVariantMap && !band.isEmpty() ? band : fallback;
}

// Leaves at least one vertical edge set, so bandRect has something to hang the band on. A band
// with neither gets 0 at the bottom (the controller row) or at the top (content and skip).
TourBand bandOf(const QVariantMap &band, bool anchorAtBottom)
{
    TourBand out{edgeOf(band, "top"), edgeOf(band, "right"), edgeOf(band, "bottom"), edgeOf(band, "left")};
    if (!out.top && !out.bottom)
        (anchorAtBottom ? out.bottom : out.top) = 0;
    return out;
}

// An empty or unknown name gives Cover; names are matched with their exact case.
TourFit fitOf(const QString &name)
{
    static const QHash<QString, TourFit> kFits{
        {"fill", TourFit::Fill},         {"contain", TourFit::Contain}, {"cover", TourFit::Cover},
        {"fitWidth", TourFit::FitWidth}, {"fitHeight", TourFit::FitHeight}, {"none", TourFit::None},
        {"scaleDown", TourFit::ScaleDown},
    };
    return kFits.value(name, TourFit::Cover);
}

// As for the ads: a window this wide shows pictures whole.
bool wideScreen(const QWidget *window) { return window && window->width() >= kWideScreenWidth; }

// The round white skip button with its transparent margin, highlighted on focus and press in the skin's
// contrasting colour.
QPushButton *makeSkipButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("tourSkip"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(kSkipButtonSize + 2 * kSkipMargin, kSkipButtonSize + 2 * kSkipMargin);
    const bool alias = dynamic_cast<const AliasSkin *>(&Skin::current()) != nullptr;
    const QString highlight = alias ? QStringLiteral("black") : QStringLiteral("white");
    button->setIcon(glyphIcon(kCloseGlyph, Qt::black));
    button->setIconSize(QSize(17, 17));
    // The border is there but transparent from the start, so focus only changes its colour and the
    // circle keeps its size. The radius is an integer division: 27 / 2 gives 13.
    button->setStyleSheet(QStringLiteral("QPushButton#tourSkip { background: white; border: 2px solid transparent; "
                                         "border-radius: %1px; padding: 5px; margin: %2px; }"
                                         "QPushButton#tourSkip:focus, QPushButton#tourSkip:pressed { border-color: %3; }")
                              .arg(kSkipButtonSize / 2)
                              .arg(kSkipMargin)
                              .arg(highlight));
    // The button shows only an icon, so assistive tools need this name.
    button->setAccessibleName(translate(QStringLiteral("tours_skip"), QStringLiteral("Skip")));
    return button;
}

// The object name is also the style sheet's selector, so each button's style applies to that
// button alone.
QPushButton *makeRowButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    const Skin &skin = Skin::current();
    ButtonShape pill;
    pill.stadium = true;
    const ButtonStyle style = outlinedButtonStyle(skin, kButtonWidth, kButtonHeight, pill);
    button->setStyleSheet(style.styleSheet(QStringLiteral("QPushButton#") + QLatin1String(name), 16));
    button->setMinimumSize(kButtonWidth, kButtonHeight);
    return button;
}

}  // namespace

// Accepts signed and unsigned forms of the same 32 bits: "4278190080", "-16777216" and
// "0xFF000000" all give opaque black. The alpha is taken as written, so "0x00FF00" is fully
// transparent.
std::optional<QColor> tourColour(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    QString text = value.toString().trimmed();
    bool negative = false;
    // The sign comes off before the prefix test, so that "-0x10" is still seen as hexadecimal.
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    bool ok = false;
    // 64 bits, since an opaque colour such as 4278190080 does not fit a signed 32-bit integer.
    qint64 number = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        number = text.mid(2).toLongLong(&ok, 16);
    else
        number = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    if (negative)
        number = -number;
    // Keeping the low 32 bits maps a negative number to its two's complement: -1 becomes
    // 0xFFFFFFFF, opaque white.
    return QColor::fromRgba(static_cast<QRgb>(static_cast<quint64>(number) & 0xFFFFFFFFu));
}

TourStepLayout tourStepLayout(const QVariantMap &options, bool wide)
{
    TourStepLayout layout;
    // The defaults: the content fills the window, the skip button sits at the top right, and the
    // controller row lies along the bottom.
    const QVariantMap content = chosenBand(options, "contentPosition", {{"top", 0}, {"right", 0}, {"bottom", 0}, {"left", 0}});
    const QVariantMap skip = chosenBand(options, "skipPosition", {{"top", 0}, {"right", 0}});
    const QVariantMap controller = chosenBand(options, "controllerPosition", {{"bottom", 0}});
    layout.content = bandOf(content, false);
    layout.skip = bandOf(skip, false);
    layout.controller = bandOf(controller, true);

    QString align = skip.value(QStringLiteral("align")).toString();
    // Only a missing "align" is derived from the edges; the nearer side wins and a tie goes left.
    // With right 5 and left 20 it is right, with both at 10 it is left. An "align" that is present
    // but unknown also ends as left.
    if (!skip.contains(QStringLiteral("align"))) {
        const std::optional<qreal> right = edgeOf(skip, "right");
        const std::optional<qreal> left = edgeOf(skip, "left");
        if (right && (!left || *left > *right))
            align = QStringLiteral("right");
    }
    layout.skipAlign = align == QLatin1String("right")    ? TourSkipAlign::Right
                       : align == QLatin1String("center") ? TourSkipAlign::Center
                                                          : TourSkipAlign::Left;
    layout.shade = tourColour(options.value(QStringLiteral("backgroundColor"))).value_or(QColor::fromRgba(kDefaultShade));
    layout.fit = wide ? TourFit::Contain : fitOf(options.value(QStringLiteral("fit")).toString());
    return layout;
}

// With both vertical edges the height follows from them and contentHeight is ignored; with one,
// the band is contentHeight high and hangs on that edge. In a 400 x 800 area, bottom 0 and a
// content height of 90 give a top of 710, while top 100 and bottom 50 give a height of 650.
// Offsets larger than the area shrink the band to zero rather than a negative size.
QRectF bandRect(const TourBand &band, const QRectF &area, qreal contentHeight)
{
    const qreal left = band.left.value_or(0);
    const qreal right = band.right.value_or(0);
    const qreal width = std::max<qreal>(0, area.width() - left - right);
    qreal top = 0;
    qreal height = contentHeight;
    if (band.top && band.bottom) {
        top = *band.top;
        height = std::max<qreal>(0, area.height() - *band.top - *band.bottom);
    } else if (band.top) {
        top = *band.top;
    } else {
        top = area.height() - band.bottom.value_or(0) - contentHeight;
    }
    return QRectF(area.left() + left, area.top() + top, width, height);
}

// Scales the picture and centres it on the box. A 200 x 100 picture in a 400 x 400 box has sx 2
// and sy 4: Contain draws 400 x 200, Cover 800 x 400. The result may reach outside the box, so the
// caller has to clip. The check for empty sizes also keeps the divisions from dividing by zero.
QRectF fittedPicture(const QSizeF &size, const QRectF &box, TourFit fit)
{
    if (size.isEmpty() || box.isEmpty())
        return {};
    const qreal sx = box.width() / size.width();
    const qreal sy = box.height() / size.height();
    qreal scaleX = 1, scaleY = 1;
    switch (fit) {
    case TourFit::Fill: scaleX = sx; scaleY = sy; break;
    case TourFit::Contain: scaleX = scaleY = std::min(sx, sy); break;
    case TourFit::Cover: scaleX = scaleY = std::max(sx, sy); break;
    case TourFit::FitWidth: scaleX = scaleY = sx; break;
    case TourFit::FitHeight: scaleX = scaleY = sy; break;
    case TourFit::None: break;
    case TourFit::ScaleDown: scaleX = scaleY = std::min<qreal>(1, std::min(sx, sy)); break;
    }
    const QSizeF drawn(size.width() * scaleX, size.height() * scaleY);
    return QRectF(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(), drawn.height());
}

// Only decides; eventFilter carries the outcome out. Up and Down both switch between the row and
// the skip button, and from Skip they lead to Next. Keys without an entry come back as None and
// not consumed, so the button still gets its activation keys.
TourKeyOutcome tourKey(TourButton focused, int key, const std::function<bool(TourButton)> &onScreen)
{
    if (key == Qt::Key_Escape || key == Qt::Key_Back)
        return {TourKeyEffect::Skip, true};
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    switch (focused) {
    case TourButton::Next:
        if (key == Qt::Key_Left && onScreen(TourButton::Previous))
            return {TourKeyEffect::FocusPrevious, false};
        if (vertical && onScreen(TourButton::Skip))
            return {TourKeyEffect::FocusSkip, true};
        break;
    case TourButton::Previous:
        if (key == Qt::Key_Right && onScreen(TourButton::Next))
            return {TourKeyEffect::FocusNext, true};
        if (vertical && onScreen(TourButton::Skip))
            return {TourKeyEffect::FocusSkip, true};
        break;
    case TourButton::Skip:
        if (vertical && onScreen(TourButton::Next))
            return {TourKeyEffect::FocusNext, true};
        break;
    }
    return {};
}

// Needs a window and at least one step, since showStep reads the first one straight away. The
// window becomes the parent and so owns the overlay. `pictures` is kept as a reference and must
// outlive the overlay.
TourOverlay::TourOverlay(QWidget *window, QList<TourStep> steps, QColor colour, qreal opacity,
                         TourPictures &pictures)
    : QWidget(window), m_steps(std::move(steps)), m_pictureSource(pictures), m_colour(colour), m_opacity(opacity)
{
    setObjectName(QStringLiteral("tourOverlay"));
    // The shade may be translucent, so Qt has to paint the page below before this widget.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_skip = makeSkipButton(this);
    m_row = new QWidget(this);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    row->setSpacing(0);
    m_previous = makeRowButton(m_row, "tourPrevious");
    m_next = makeRowButton(m_row, "tourNext");
    // Each button gets a cell of its own with equal stretch. Hiding a cell removes its padding too
    // and leaves the full row to the other button.
    for (QPushButton *button : {m_previous, m_next}) {
        auto *cell = new QWidget(m_row);
        auto *padding = new QHBoxLayout(cell);
        padding->setContentsMargins(kButtonPadding, kButtonPadding, kButtonPadding, kButtonPadding);
        padding->addWidget(button);
        row->addWidget(cell, 1);
        button->setParent(cell);
        padding->addWidget(button);
    }
    for (QPushButton *button : {m_skip, m_previous, m_next})
        button->installEventFilter(this);
    connect(m_skip, &QPushButton::clicked, this, &TourOverlay::skip);
    connect(m_previous, &QPushButton::clicked, this, &TourOverlay::previous);
    connect(m_next, &QPushButton::clicked, this, &TourOverlay::next);
    // The overlay is in no layout, so it learns of a new window size only through this filter.
    window->installEventFilter(this);
    setGeometry(window->rect());
    // Loads for all steps start now and may end in any order; the index files each picture under
    // its step.
    for (qsizetype i = 0; i < m_steps.size(); ++i)
        detach(loadPicture(int(i), m_steps[i].picture));
    showStep();
    shownOverlay() = this;
}

// `url` is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<> TourOverlay::loadPicture(int index, QString url)
{
    QPointer<TourOverlay> self = this;
    std::optional<QByteArray> bytes = co_await m_pictureSource.fetchPicture(url);
    // The overlay may have been destroyed during the wait, so no member may be touched before this
    // check. A picture that fails to arrive or decode leaves its step with the shade and buttons
    // only.
    if (!self || !bytes)
        co_return;
    const QPixmap picture = QPixmap::fromImage(decodedPicture(*bytes));
    if (picture.isNull())
        co_return;
    self->m_pictures.insert(index, picture);
    if (self->m_index == index)
        self->update();
}

// Visibility and texts are set before layOut, which asks the row for its size hint. Focus goes
// back to Skip at each step, so it never stays on a Previous button that has just been hidden.
void TourOverlay::showStep()
{
    const TourStep &step = m_steps[m_index];
    m_previous->parentWidget()->setVisible(step.showPrevious);
    m_previous->setText(translate(QStringLiteral("tours_prev")));
    m_next->setText(step.nextLabel);
    layOut();
    raise();
    show();
    m_skip->setFocus(Qt::OtherFocusReason);
    update();
}

// The skip button is centred vertically in its band, which matters only when both top and bottom
// are given. Right-aligned in a 400 px wide window with no offsets, its x is 400 - 47 = 353.
void TourOverlay::layOut()
{
    const TourStep &step = m_steps[m_index];
    const QRectF area = rect();
    const QSize skipSize = m_skip->size();
    const QRectF skipBand = bandRect(step.layout.skip, area, skipSize.height());
    qreal x = skipBand.left();
    if (step.layout.skipAlign == TourSkipAlign::Right)
        x = skipBand.right() - skipSize.width();
    else if (step.layout.skipAlign == TourSkipAlign::Center)
        x = skipBand.center().x() - skipSize.width() / 2.0;
    m_skip->move(int(x), int(skipBand.center().y() - skipSize.height() / 2.0));
    const int rowHeight = m_row->sizeHint().height();
    m_row->setGeometry(bandRect(step.layout.controller, area, rowHeight).toRect());
    // The controller band can overlap the skip button, which must stay on top to be reachable.
    m_skip->raise();
}

void TourOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const TourStep &step = m_steps[m_index];
    // The opacity applies to the shade alone; it is reset so that the picture is drawn solid.
    painter.setOpacity(m_opacity);
    painter.fillRect(rect(), step.layout.shade);
    painter.setOpacity(1.0);
    const auto picture = m_pictures.constFind(m_index);
    if (picture == m_pictures.cend())
        return;
    const QRectF area = rect();
    // Stands in as the content height when only one vertical edge is given, so the band runs on to
    // the opposite window edge: top 100 in an 800 px high window gives 700.
    const qreal freeHeight = area.height() - step.layout.content.top.value_or(0) - step.layout.content.bottom.value_or(0);
    const QRectF box = bandRect(step.layout.content, area, freeHeight);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.save();
    painter.setClipRect(box);
    // The target is fitted in logical pixels but the source rectangle counts real ones, so a
    // high-density pixmap is drawn whole. The clip above cuts what Cover lets stick out.
    painter.drawPixmap(fittedPicture(picture->deviceIndependentSize(), box, step.layout.fit), *picture,
                       QRectF(QPointF(0, 0), picture->size()));
    painter.restore();
}

bool TourOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layOut();
        // False lets the window handle its own resize as well.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const TourButton focused = watched == m_next ? TourButton::Next : watched == m_previous ? TourButton::Previous : TourButton::Skip;
    // `focused` falls back to Skip for any other object, so key presses sent to the window must be
    // turned away here.
    if (watched != m_next && watched != m_previous && watched != m_skip)
        return QWidget::eventFilter(watched, event);
    const auto onScreen = [this](TourButton button) {
        const QPushButton *target = button == TourButton::Next ? m_next : button == TourButton::Previous ? m_previous : m_skip;
        // Asks about visibility up to the overlay, so a button whose cell is hidden counts as not
        // there.
        return target->isVisibleTo(this);
    };
    const TourKeyOutcome outcome = tourKey(focused, static_cast<QKeyEvent *>(event)->key(), onScreen);
    switch (outcome.effect) {
    case TourKeyEffect::None: break;
    case TourKeyEffect::FocusPrevious: m_previous->setFocus(Qt::OtherFocusReason); break;
    case TourKeyEffect::FocusNext: m_next->setFocus(Qt::OtherFocusReason); break;
    case TourKeyEffect::FocusSkip: m_skip->setFocus(Qt::OtherFocusReason); break;
    case TourKeyEffect::Skip: skip(); break;
    }
    // True keeps the key from the button; false lets the button handle it too.
    return outcome.consumed;
}

// Taps on the shade do nothing; the tour's target is a point nobody can tap.
void TourOverlay::mousePressEvent(QMouseEvent *event) { event->accept(); }

// Past the last step it finishes: onFinish runs while the overlay still exists, then the overlay
// hides. Deletion is deferred because this usually runs inside a click signal of one of its own
// buttons.
void TourOverlay::next()
{
    if (m_index + 1 < stepCount()) {
        ++m_index;
        showStep();
        return;
    }
    if (onFinish)
        onFinish();
    hide();
    deleteLater();
}

void TourOverlay::previous()
{
    if (m_index == 0)
        return;
    --m_index;
    showStep();
}

// An onSkip that answers false keeps the overlay open; without a callback it closes.
void TourOverlay::skip()
{
    if (onSkip && !onSkip())
        return;
    hide();
    deleteLater();
}

// Runs neither onFinish nor onSkip, so it has to clear the shared flag itself.
void TourOverlay::withdraw()
{
    ProductTours::instance().setTourShowing(false);
    hide();
    deleteLater();
}

// A closed overlay stays alive until its deferred deletion; the visibility test makes it count as
// gone already.
TourOverlay *shownTourOverlay()
{
    TourOverlay *overlay = shownOverlay().data();
    return overlay && overlay->isVisible() ? overlay : nullptr;
}

// An empty result means the tour ends here, and the last button then reads as close.
QString tourNextScreen(const TourDependencies &tours, const MergedTour &tour,
                       const std::function<bool(const QString &)> &isPage)
{
    const QString next = tour.nextStepPage;
    if (next.isEmpty() || next == tour.screen || !isPage(next) || !screenTourHasMedia(tours, next))
        return QString();
    return next;
}

// The parameters are copies because the coroutine suspends and the caller's objects may be gone
// when it resumes. The checks on other tours, dialogs, the page and popups come after the wait,
// since all of that can change meanwhile.
QCoro::Task<> showProductTour(TourDependencies dependencies, QString screen, QPointer<QWidget> context)
{
    // Whatever the answer now, the screen's page asks again each time it shows.
    wantTour(screen);
    ProductTours &tours = ProductTours::instance();
    if (!co_await tours.waitForTours(screen))
        co_return;
    if (tours.tourShowing() || dependencies.audience.adDialogOpen())
        co_return;
    if (!context || !context->isVisible())
        co_return;
    try {
        Router *router = Router::of(context);
        if (router) {
            // The screen must resolve to a location, and that must be the current one. Without a
            // router these checks are skipped.
            const QString location = router->namedLocation(screen);
            if (location.isEmpty() || location != router->currentFullPath())
                co_return;
            // Nor under a popup: the page is not what the user sees.
            if (router->rootNavigator() && !router->rootNavigator()->popups().isEmpty())
                co_return;
        }
        // From here on, an exit without an overlay must reset the flag, or later tours would be
        // turned away by the check above.
        tours.setTourShowing(true);
        const MergedTour merged = mergeTourSteps(dependencies, screen);
        if (merged.medias.isEmpty()) {
            tours.setTourShowing(false);
            co_return;
        }
        const QString nextScreen = tourNextScreen(dependencies, merged, [router](const QString &name) {
            return router && !router->namedLocation(name).isEmpty();
        });

        // An empty config list yields an empty map here, hence a black shade at 0.8. Opacity is
        // taken from the first config for the whole tour, whereas each step reads its own shade.
        const QVariantMap first = merged.configs.value(0);
        const QColor colour = tourColour(first.value(QStringLiteral("backgroundColor"))).value_or(QColor::fromRgba(kDefaultShade));
        bool opacityRead = false;
        qreal opacity = first.value(QStringLiteral("backgroundOpacity")).toString().toDouble(&opacityRead);
        if (!opacityRead)
            opacity = kDefaultOpacity;

        QWidget *window = context->window();
        const bool wide = wideScreen(window);
        QList<TourStep> steps;
        const qsizetype count = merged.medias.size();
        for (qsizetype i = 0; i < count; ++i) {
            // Pictures beyond the index list reuse its last entry: four pictures with the list [0,
            // 1] use configs 0, 1, 1, 1. An index past the last config is held to that config.
            const int position = merged.configIndexList.isEmpty()
                                     ? 0
                                     : merged.configIndexList.value(std::min(i, merged.configIndexList.size() - 1));
            const QVariantMap options = merged.configs.isEmpty()
                                            ? QVariantMap()
                                            : merged.configs.value(std::min<qsizetype>(position, merged.configs.size() - 1));
            TourStep step;
            step.picture = merged.medias[i];
            step.layout = tourStepLayout(options, wide);
            step.showPrevious = i > 0;
            step.nextLabel = translate(QStringLiteral("tours_next"));
            // Only the last step's label varies: close without a next screen, else the tour's own
            // label if it has one, else the usual next.
            if (i >= count - 1) {
                if (nextScreen.isEmpty())
                    step.nextLabel = translate(QStringLiteral("tours_close"));
                else if (!merged.nextStepLabel.isEmpty())
                    step.nextLabel = merged.nextStepLabel;
            }
            steps.append(step);
        }
        auto *overlay = new TourOverlay(window, steps, colour, opacity, dependencies.pictures);
        overlay->setScreen(screen);
        const QPointer<Router> routerGuard = router;
        // The callback holds copies because it runs long after this coroutine has ended. The flag
        // is cleared before navigating, so that the next screen's own tour is not refused as a
        // second one.
        overlay->onFinish = [dependencies, merged, nextScreen, routerGuard] {
            detach(markTourSeen(dependencies, merged));
            ProductTours::instance().setTourShowing(false);
            if (!nextScreen.isEmpty() && routerGuard)
                routerGuard->goNamed(nextScreen);
        };
        overlay->onSkip = [dependencies, merged] {
            detach(markTourSeen(dependencies, merged));
            ProductTours::instance().setTourShowing(false);
            return true;
        };
        const QPointer<TourOverlay> guard = overlay;
        // Once control is back in the event loop, the flag is set to what is really on screen, in
        // case the overlay was closed or hidden right away. With the overlay as context, the timer
        // does not fire after its destruction.
        QTimer::singleShot(0, overlay, [guard] {
            if (guard)
                ProductTours::instance().setTourShowing(guard->inPlace());
        });
    } catch (...) {
        // Nothing is thrown on to the caller, and clearing the flag lets later tours show after a
        // failure.
        logCaught(QStringLiteral("Showing a product tour"));
        tours.setTourShowing(false);
    }
}

}  // namespace mirrow::app
