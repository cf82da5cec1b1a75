/*
 * Runs one ad from its first show to its end: it picks the content from the item's JSON, fetches
 * the picture, counts the time and logs displays, taps and dismissals. Given an overlay the view
 * is a dialog with a close button and seconds countdowns; without one it is a banner on a periodic
 * timer. Each placementShown is answered by one placementHidden, guarded by m_state.released,
 * whether the ad runs out, is replaced or is destroyed. A banner's end is told to its host by
 * onDismiss; a dialog's end goes through the overlay, which deletes the view.
 */
#include "ad_view.h"

#include <QApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/pictures/picture_format.h"
#include "ad_parts.h"
#include "content_links.h"
#include "api/session/user_model.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "api/content/network_image_cache.h"
#include "core/navigation/links.h"
#include "ui/navigator_root_view.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/icon_engine.h"

namespace mirrow::app {
namespace {

// Raised when a dialog starts and lowered in its destructor, so a dialog that is hidden but not
// yet deleted still counts.
int &dialogCount()
{
    static int count = 0;
    return count;
}

constexpr int kCloseIconPx = 17;
// The text's room to the frame's edges: the label sits in the top one, a dialog's button in the bottom one.
constexpr int kTextInset = 10;
constexpr int kTextTopInset = 22;
constexpr int kTextBottomInsetDialog = 42;

// A missing key or a value that is not a string gives an empty string, which callers treat as
// unset.
QString text(const QJsonObject &item, const char *key) { return item.value(QLatin1String(key)).toString(); }

// Takes a number or a string of digits: 5 and "5" both give 5, while "abc", a missing key and -3
// give 0.
int wholeNumber(const QJsonObject &item, const char *key)
{
    const QJsonValue value = item.value(QLatin1String(key));
    const int number = value.isString() ? value.toString().toInt() : value.toInt();
    return std::max(0, number);
}

// Takes an array or one string split at bars, commas and white space: "cover|anchor, cover" gives
// cover and anchor. As a set, it ignores order and repeats.
QSet<QString> wordsOf(const QJsonObject &item, const char *key)
{
    const QJsonValue value = item.value(QLatin1String(key));
    QSet<QString> words;
    if (value.isArray()) {
        for (const QJsonValue &word : value.toArray())
            words.insert(word.toString());
    } else {
        for (const QString &word : value.toString().split(QRegularExpression(QStringLiteral("[|,\\s]+")), Qt::SkipEmptyParts))
            words.insert(word);
    }
    return words;
}

bool isImageType(const QString &type) { return type == QLatin1String("image_media") || type == QLatin1String("image"); }

// The fallback stands in for a missing reader, a missing value and text that is no whole number; a
// configured 0 is returned as 0.
int wholeConfigNumber(const AdViewDeps &deps, const char *key, int fallback)
{
    const std::optional<QString> value = deps.configValue ? deps.configValue(QLatin1String(key)) : std::nullopt;
    bool ok = false;
    const int number = value ? value->trimmed().toInt(&ok) : 0;
    return ok ? number : fallback;
}

// Black on white is fixed here, so the text does not change with the program's theme.
HtmlStyleSheet adTextStyles()
{
    HtmlStyle body;
    body.fontSizePx = 16;
    body.lineHeight = 1.38;
    body.margin = HtmlSides::all(0);
    body.colour = QColor(Qt::black);
    body.background = QColor(Qt::white);
    return {{QStringLiteral("body"), body}};
}

// Wide windows show a picture whole.
bool isWideScreen(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    return window && window->width() >= kWideScreenWidth;
}

// The arguments are taken by value because they must last while the fetch is suspended. If the
// view has gone by then, the bytes are dropped and `done` is not called; a failed fetch does call
// it, without bytes.
QCoro::Task<> fetchAdPicture(QPointer<AdView> view, QString address, std::function<void(AdView *, std::optional<QByteArray>)> done)
{
    std::optional<QByteArray> bytes = co_await NetworkImageCache::instance().fetch(address);
    if (view)
        done(view, std::move(bytes));
}

}  // namespace

AdViewDeps AdViewDeps::standard(UserModel *users)
{
    AdViewDeps deps;
    deps.clock = AdClock::steady();
    deps.logEvent = [](const QString &name, const QVariantMap &params) { detach(logAnalyticsEvent(name, params)); };
    // An ad is the service's text shown to anyone: see openContentLink. It opens on the screen that is up.
    deps.openLink = [](const QString &link, const QVariantMap &params) {
        // Link and parameters are passed as arguments and not captured: the inner lambda is
        // destroyed at the end of this statement, while the coroutine's own copies live on.
        detach([](QString l, QVariantMap p) -> QCoro::Task<> {
            co_await openContentLink(appRootView().navigation(), l, QStringLiteral("launch_url_ad"), p);
        }(link, params));
    };
    deps.language = [] { return LocaleModel::instance().language(); };
    deps.configValue = [](const QString &key) { return RemoteConfig::instance().value(key); };
    deps.notifyLocaleListeners = [] { LocaleModel::instance().notifyListeners(); };
    deps.locale = &LocaleModel::instance();
    deps.users = users;
    return deps;
}

// Whether an overlay is given decides here, for good, if this is a dialog or a banner. The close
// button and both countdowns exist for dialogs only, so other code must check isDialog or the
// pointer first.
AdView::AdView(PlacementPick entry, AdOverlay *overlay, std::function<void()> onDismiss, AdViewDeps deps, QWidget *parent)
    : QWidget(parent), m_entry(std::move(entry)), m_overlay(overlay), m_dialog(overlay != nullptr), m_onDismiss(std::move(onDismiss)), m_deps(std::move(deps))
{
    setObjectName(isDialog() ? QStringLiteral("adDialog") : QStringLiteral("adBanner"));
    // Taps are ignored for a short time counted from here, so the clock in the dependencies must
    // not be null.
    m_state.createdAt = m_deps.clock->now();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_frame = new AdFrame(this);
    connect(m_frame, &AdFrame::tapped, this, &AdView::onAdTapped);
    m_label = plainLabel(translate(QStringLiteral("ad_label"), QStringLiteral("AD")), m_frame);
    m_label->setObjectName(QStringLiteral("adLabel"));
    m_label->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; font-size: 10px; padding: 1px 4px;"
                                          " background: rgba(0, 0, 0, 140); border-radius: 3px; }"));
    // A tap on the label falls through to the frame and counts as a tap on the ad.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frame->setLabel(m_label);
    if (isDialog()) {
        m_close = new QPushButton(m_frame);
        m_close->setObjectName(QStringLiteral("adCloseButton"));
        m_close->setFocusPolicy(Qt::StrongFocus);
        // The close icon follows the seconds.
        m_close->setLayoutDirection(Qt::RightToLeft);
        m_close->setMinimumSize(27, 27);
        m_close->setStyleSheet(QStringLiteral(
            "QPushButton { background: white; color: black; border: none; border-radius: 4px; padding: 0 6px;"
            " min-width: 15px; min-height: 27px; font-size: 12px; }"
            " QPushButton:focus { background: #d6d6d6; }"));
        // The button is never disabled; dismissAd itself refuses while display seconds are left.
        connect(m_close, &QPushButton::clicked, this, &AdView::dismissAd);
        m_frame->setCloseButton(m_close);
        m_displaySeconds = new SecondCountdown(this);
        m_dismissSeconds = new SecondCountdown(this);
        // Both countdowns run on the same clock as the tap guard, so a clock moved by hand moves
        // them together.
        for (SecondCountdown *countdown : {m_displaySeconds, m_dismissSeconds})
            countdown->setClock(m_deps.clock);
        connect(m_displaySeconds, &SecondCountdown::ticked, this, [this](int left) {
            m_state.displayRemaining = left;
            updateCloseButton();
        });
        connect(m_dismissSeconds, &SecondCountdown::ticked, this, &AdView::onAutoDismissTick);
    }
    // Dialogs are connected as well, but recheckEligibility and checkLanguage return at once for
    // them.
    if (m_deps.users)
        connect(m_deps.users, &Listenable::changed, this, &AdView::recheckEligibility);
    if (m_deps.locale)
        connect(m_deps.locale, &Listenable::changed, this, &AdView::checkLanguage);
}

AdView::~AdView()
{
    // A view destroyed before its time ran out still has to give its placement back; one that
    // never started has none to give.
    if (m_started && !m_state.released) {
        m_state.released = true;
        ContentPlacements::placementHidden(m_entry.first);
    }
    m_state.displayTimer.reset();
    if (m_displaySeconds)
        m_displaySeconds->stop();
    if (m_dismissSeconds)
        m_dismissSeconds->stop();
    // A banner's host is not told of the destruction, and a dialog that never started was not
    // counted.
    if (!(m_started && isDialog()))
        return;
    // Lowered before the callback, which therefore no longer sees this dialog in the count.
    --dialogCount();
    if (m_onDismiss) {
        m_onDismiss();
    } else if (m_deps.notifyLocaleListeners) {
        // The screens beneath are redrawn once the dialog has gone.
        QTimer::singleShot(0, qApp, m_deps.notifyLocaleListeners);
    }
}

int AdView::openAdDialogCount() { return dialogCount(); }

// Only these fields make an ad a different one: a new field_display_time alone does not. The
// behaviour words are compared as sets, so their order may change.
bool AdView::adsEqual(const PlacementPick &a, const PlacementPick &b)
{
    if (a.first != b.first)
        return false;
    for (const char *key : {"title", "field_type", "field_remote_media", "field_link", "body", "field_extra_config"})
        if (a.second.value(QLatin1String(key)) != b.second.value(QLatin1String(key)))
            return false;
    return wordsOf(a.second, "field_behavior") == wordsOf(b.second, "field_behavior");
}

void AdView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    start();
}

void AdView::start()
{
    // Show events come again whenever a hidden view returns; the ad must be counted and logged
    // once.
    if (m_started)
        return;
    m_started = true;
    m_state.shownLanguage = m_deps.language ? m_deps.language() : QString();
    ContentPlacements::placementShown(m_entry.first);
    buildAdContent();
    startAdDisplayCountdown();
    // Read for banners too, but only a dialog counts it down. Zero means the dialog does not close
    // by itself.
    m_state.autoDismissRemaining = wholeNumber(item(), "field_auto_dismiss_time");
    if (isDialog()) {
        ++dialogCount();
        if (m_state.autoDismissRemaining > 0)
            m_dismissSeconds->startSeconds(m_state.autoDismissRemaining);
    }
    logAdDisplay();
    // Comes last because the button's text depends on both countdowns.
    updateCloseButton();
}

void AdView::buildAdContent()
{
    const QSet<QString> behaviour = wordsOf(item(), "field_behavior");
    // Fullscreen wins when both words are present; with neither, the style is 1, the box on a
    // backdrop.
    if (isDialog())
        m_state.dialogStyle = behaviour.contains(QStringLiteral("dialog_fullscreen")) ? 0
                              : behaviour.contains(QStringLiteral("dialog_float")) ? 2
                                                                                     : 1;
    m_frame->setCursor(text(item(), "field_link").isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    const QString media = text(item(), "field_remote_media");
    // An image ad without an address becomes a text ad in the view's own copy of the item, so the
    // type must be read after this.
    if (media.isEmpty() && isImageType(text(item(), "field_type")))
        item().insert(QStringLiteral("field_type"), QStringLiteral("text"));
    const QString type = text(item(), "field_type");
    if (isImageType(type)) {
        // The word "cover" is not enough: a dialog must also be fullscreen and a banner must also
        // carry "anchor".
        const bool coverAllowed = isDialog() ? m_state.dialogStyle == 0 : behaviour.contains(QStringLiteral("anchor"));
        showImageContent(media, coverAllowed && behaviour.contains(QStringLiteral("cover")));
    } else if (type == QLatin1String("text")) {
        showTextContent();
    } else {
        // An unknown type leaves the frame empty; the ad still counts and is logged.
        setContent(nullptr);
    }
}

void AdView::showTextContent()
{
    const QString body = text(item(), "body");
    if (body.isEmpty()) {
        setContent(nullptr);
        return;
    }
    auto *view = new HtmlContentView(body, adTextStyles(), false);
    view->setObjectName(QStringLiteral("adText"));
    // The whole ad is one tap target: its text takes no tap of its own.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The viewport is a widget of its own and would otherwise catch the taps meant for the frame.
    view->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setFocusPolicy(Qt::NoFocus);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
    view->viewport()->setAutoFillBackground(true);
    // Room for the label above the text and, in a dialog, for the close button below it.
    view->setInsets(QMargins(kTextInset, kTextTopInset, kTextInset, isDialog() ? kTextBottomInsetDialog : kTextInset));
    if (isDialog())
        view->setMinimumHeight(kDialogTextMinHeight);
    setContent(view);
}

void AdView::showImageContent(const QString &address, bool cover)
{
    // On a wide window the picture is shown whole even if covering was asked for. The choice is
    // made once, when the content is built.
    const AdPictureFit fit = isWideScreen(this) ? AdPictureFit::Contain : cover ? AdPictureFit::Cover : AdPictureFit::ScaleDown;
    auto *picture = new AdPicture(fit);
    picture->setObjectName(QStringLiteral("adPicture"));
    setContent(picture);
    // Read after setContent, which raises it. Any later change of content raises it again, and the
    // fetch then finds its number out of date and leaves the new content alone.
    const int generation = m_contentGeneration;
    detach(fetchAdPicture(this, address, [generation](AdView *view, std::optional<QByteArray> bytes) {
        if (generation != view->m_contentGeneration)
            return;
        const QImage image = bytes ? decodedPicture(*bytes) : QImage();
        auto *shown = qobject_cast<AdPicture *>(view->m_state.content.data());
        if (image.isNull() || !shown) {
            // A picture that does not load gives way to the item's text.
            view->showTextContent();
        } else {
            shown->setImage(image);
            view->updateGeometry();
            view->placeFrame();
        }
        // Sent for the picture and for the text in its place, as either can change the height the
        // overlay has to fit.
        emit view->contentChanged();
    }));
}

// Every change of content passes through here, so raising the generation is enough to make a
// pending fetch stale. The old widget is deleted before the new one is added, or both would share
// the layout; null leaves the frame empty.
void AdView::setContent(QWidget *content)
{
    ++m_contentGeneration;
    delete m_state.content.data();
    m_state.content = content;
    m_frame->setContent(content);
    updateGeometry();
    placeFrame();
    if (m_overlay)
        m_overlay->update();
}

// For a dialog field_display_time is in seconds, for a banner in periods. With a time of 3 and a
// multiplier of 10, the banner ticks every 10 seconds and ends after 30.
void AdView::startAdDisplayCountdown()
{
    m_state.displayTimer.reset();
    m_state.displayRemaining = wholeNumber(item(), "field_display_time");
    if (isDialog()) {
        // A dialog shows its seconds on the close button.
        m_displaySeconds->stop();
        if (m_state.displayRemaining > 0)
            m_displaySeconds->startSeconds(m_state.displayRemaining);
        return;
    }
    // A banner counts periods, which nobody reads: a plain periodic timer.
    m_state.displayRemaining = std::max(1, m_state.displayRemaining);
    // At least one second, so a configured 0 or negative number cannot make the timer fire without
    // pause.
    const std::chrono::seconds period(std::max(1, wholeConfigNumber(m_deps, "ads_banner_time_multiplier", kDefaultBannerPeriod)));
    // The tick captures the bare view; this holds because the view owns the ticker and drops it in
    // its destructor.
    m_state.displayTimer = m_deps.clock->every(period, [this] { onDisplayTick(); });
}

void AdView::onDisplayTick()
{
    m_state.displayRemaining = std::max(0, m_state.displayRemaining - 1);
    if (m_state.displayRemaining > 0)
        return;
    // Drops the ticker from inside its own tick, which TimerTicker allows by deleting its timer
    // later.
    m_state.displayTimer.reset();
    if (!m_state.released) {
        // Released before the callback, so a host that destroys or updates the view there does not
        // give the placement back twice. Nothing may touch the view after the callback.
        release();
        if (m_onDismiss)
            m_onDismiss();
    }
}

// Closes the dialog at zero whatever the display seconds say: with 5 here and 10 to display, it
// goes after 5 although the button was still refusing.
void AdView::onAutoDismissTick(int secondsLeft)
{
    m_state.autoDismissRemaining = secondsLeft;
    updateCloseButton();
    if (m_state.autoDismissRemaining > 0)
        return;
    // A dialog already being closed by the user has logged its dismissal; a late tick must not log
    // another.
    if (m_removing)
        return;
    QVariantMap params = eventParams();
    params.insert(QStringLiteral("duration"), 0);
    m_deps.logEvent(QStringLiteral("ad_dismiss"), params);
    removeOverlay();
}

QVariantMap AdView::eventParams() const
{
    return {{QStringLiteral("region"), m_entry.first}, {QStringLiteral("title"), text(item(), "title")}};
}

void AdView::logAdDisplay()
{
    const QString title = text(item(), "title");
    // Each title is logged once in the life of the view, even if an update brings the same ad
    // back.
    if (m_state.loggedTitles.contains(title))
        return;
    m_state.loggedTitles.insert(title);
    m_deps.logEvent(QStringLiteral("ad_display"), eventParams());
}

void AdView::onAdTapped()
{
    // Drops a tap that was meant for whatever was on screen just before the ad appeared. The time
    // runs from the view's creation and is not restarted by an update.
    if (m_deps.clock->now() - m_state.createdAt < kTapGuard)
        return;
    const QString link = text(item(), "field_link");
    if (!link.isEmpty())
        m_deps.openLink(link, eventParams());
    // Logged for an ad without a link as well.
    m_deps.logEvent(QStringLiteral("ad_click_custom"), eventParams());
}

// Serves the close button and the back keys. It does nothing until the display seconds have
// reached zero, or once the overlay is already going.
void AdView::dismissAd()
{
    if (m_state.displayRemaining >= 1 || m_removing)
        return;
    QVariantMap params = eventParams();
    // The seconds the dialog still had before closing by itself, or 0 when it had no such limit.
    params.insert(QStringLiteral("duration"), std::max(0, m_state.autoDismissRemaining));
    m_deps.logEvent(QStringLiteral("ad_dismiss"), params);
    removeOverlay();
}

void AdView::removeOverlay()
{
    if (!m_overlay || m_removing)
        return;
    // The overlay is deleted later, so ticks and key presses can still arrive; this flag makes
    // them harmless.
    m_removing = true;
    m_overlay->remove();
}

void AdView::updateAdView(PlacementPick entry)
{
    // The same ad changes nothing in a dialog or in a banner that is still counting. A banner
    // whose timer has ended goes on, so the same ad can start another round.
    if ((m_state.displayTimer || isDialog()) && adsEqual(entry, m_entry))
        return;
    // Must come before m_entry is replaced, since the old entry names the placement to give back.
    if (m_started && !m_state.released)
        ContentPlacements::placementHidden(m_entry.first);
    m_state.displayTimer.reset();
    m_state.shownLanguage = m_deps.language ? m_deps.language() : QString();
    m_state.released = false;
    m_entry = std::move(entry);
    // Also holds for a view updated before its first show, whose show event then does not start
    // the ad again.
    m_started = true;
    ContentPlacements::placementShown(m_entry.first);
    buildAdContent();
    startAdDisplayCountdown();
    logAdDisplay();
    updateCloseButton();
}

void AdView::release()
{
    if (m_state.released)
        return;
    m_state.released = true;
    ContentPlacements::placementHidden(m_entry.first);
}

// Ends a banner whose item no longer suits the user, for example after the user's kind changed. A
// released banner is skipped, as its placement has already been given back.
void AdView::recheckEligibility()
{
    if (isDialog() || !m_started || m_state.released || !m_deps.users)
        return;
    if (ContentPlacements::isPlacementItemEligible(item(), m_deps.users->isAdmin(), m_deps.users->userKind()))
        return;
    m_state.displayTimer.reset();
    release();
    // Delayed so that the host does not replace or destroy the view while the user model is still
    // telling its listeners. With the view as context, the call is dropped if the view goes first.
    if (m_onDismiss)
        QTimer::singleShot(0, this, [this] { m_onDismiss(); });
}

void AdView::checkLanguage()
{
    if (isDialog() || !m_started || m_state.released || !m_deps.language)
        return;
    // It stays on screen until its host replaces it; only its count goes back.
    if (m_deps.language() != m_state.shownLanguage)
        release();
}

// The seconds until the dialog closes by itself win over the display seconds: with 8 and 3 left it
// shows 8. With neither it is empty and the icon stands alone.
QString AdView::closeButtonText() const
{
    const auto counted = [](const char *key, int time) {
        // The number is given twice: as the text to fall back on and as the value for "time".
        return translate(QLatin1String(key), QString::number(time), {{QStringLiteral("time"), QString::number(time)}});
    };
    if (m_state.autoDismissRemaining > 0)
        return counted("ads_dismiss_time", m_state.autoDismissRemaining);
    if (m_state.displayRemaining > 0)
        return counted("ads_display_time", m_state.displayRemaining);
    return {};
}

// The icon appears exactly when dismissAd would accept a press. It can stand beside the seconds
// when only the automatic closing is still counting.
bool AdView::closeButtonShowsIcon() const { return m_state.displayRemaining == 0; }

void AdView::updateCloseButton()
{
    if (!m_close)
        return;
    m_close->setText(closeButtonText());
    m_close->setIcon(closeButtonShowsIcon() ? glyphIcon(icons::kDialogClose, Qt::black) : QIcon());
    m_close->setIconSize(QSize(kCloseIconPx, kCloseIconPx));
    m_close->adjustSize();
    // A new text changes the button's width, and it has to be moved to keep its place at the right
    // edge.
    m_frame->placeOverlays();
}

QSize AdView::sizeHint() const { return m_frame->sizeHint(); }

int AdView::heightForWidth(int width) const
{
    const int frame = m_frame->heightForWidth(width);
    // A negative height means the layout has no answer for this width, so the plain hint is used.
    return frame >= 0 ? frame : m_frame->sizeHint().height();
}

void AdView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFrame();
}

void AdView::placeFrame()
{
    const auto *picture = qobject_cast<const AdPicture *>(m_state.content.data());
    // In a view 600 tall, content 400 tall puts the frame at y = 100. Content taller than the view
    // is limited to the view's height.
    if (isDialog() && m_state.dialogStyle == 0 && !(picture && picture->fit() == AdPictureFit::Cover)) {
        // A fullscreen ad: the frame in the middle of the black screen, as tall as its content allows.
        const int frameHeight = std::min(height(), heightForWidth(width()));
        m_frame->setGeometry(0, (height() - frameHeight) / 2, width(), frameHeight);
    } else {
        // A covering picture fills all the room it has.
        m_frame->setGeometry(rect());
    }
}

void AdView::mousePressEvent(QMouseEvent *event)
{
    // A dialog keeps the press, and so receives the release; a banner lets it pass to the widget
    // beneath. Presses inside the frame do not get here.
    if (isDialog())
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void AdView::mouseReleaseEvent(QMouseEvent *event)
{
    // A fullscreen ad's black area around the frame is part of its tap target.
    if (isDialog() && m_state.dialogStyle == 0 && event->button() == Qt::LeftButton)
        onAdTapped();
    // The base class ignores the event, which then goes up to the overlay and is accepted there.
    QWidget::mouseReleaseEvent(event);
}

void AdView::keyPressEvent(QKeyEvent *event)
{
    // Esc is the desktop's back key; it never reaches the page beneath while the dialog is up.
    if (isDialog() && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back)) {
        // Accepted even when dismissAd refuses because display seconds are left.
        event->accept();
        dismissAd();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AdView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A second way to the same check beside the locale's own signal. Whichever comes later finds
    // the banner released and does nothing.
    if (event->type() == QEvent::LanguageChange)
        checkLanguage();
}

}  // namespace mirrow::app
