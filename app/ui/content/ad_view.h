#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "api/content/content_placements.h"
#include "ad_clock.h"
#include "core/timing/second_countdown.h"

class QPushButton;
class QLabel;

namespace mirrow::app {

class AdFrame;
class AdOverlay;
class Listenable;
class UserModel;

// What an ad view reaches outside itself; the composition root hands over `standard()`, tests their own.
struct AdViewDeps {
    std::shared_ptr<AdClock> clock;
    // An analytics event ("ad_display", "ad_click_custom", "ad_dismiss").
    std::function<void(const QString &name, const QVariantMap &params)> logEvent;
    // Opens an ad's link, logging "launch_url_ad" with `params` when it goes out of the app; not awaited.
    std::function<void(const QString &link, const QVariantMap &params)> openLink;
    // The current language.
    std::function<QString()> language;
    // A value of the remote configuration; none when absent.
    std::function<std::optional<QString>(const QString &key)> configValue;
    // What redraws the screens that depend on the language once a dialog without a host is gone.
    std::function<void()> notifyLocaleListeners;
    // Tell of a language switch and of a change of the signed-in user (banners re-check themselves then).
    QPointer<Listenable> locale;
    QPointer<UserModel> users;

    // The program's: the steady clock, the analytics service, `openLink` of outside-link trust (the
    // identifiers filled only into the service's own hosts), the locale model and the remote configuration.
    static AdViewDeps standard(UserModel *users = nullptr);
};

// One shown view's state (see AdView).
struct AdViewState {
    QString shownLanguage;
    bool released = false;
    // 0 fullscreen, 1 standard, 2 float; dialogs only.
    int dialogStyle = 1;
    int displayRemaining = 0;
    int autoDismissRemaining = 0;
    // A banner's periods; a dialog counts its seconds on the view's own countdowns.
    std::unique_ptr<AdTicker> displayTimer;
    QSet<QString> loggedTitles;
    std::chrono::milliseconds createdAt{0};
    QPointer<QWidget> content;
};

// A promotional item of the content placements: a banner in a page, or a dialog over the whole window
// (`overlay` given; the view then removes its overlay when it is done). It shows the item's picture
// (through the image cache) or its HTML text with an "ad" label, opens the item's link on a tap, holds its
// placement counted as showing while it is up and gives the count back exactly once per entry, runs the
// display countdown (a banner is handed back to its host when it ends, a dialog's close button waits for
// it) and a dialog's auto-dismiss, and logs "ad_display", "ad_click_custom" and "ad_dismiss".
class AdView : public QWidget {
    Q_OBJECT
public:
    // Taps this soon after the view appeared are taken for a stray touch.
    static constexpr std::chrono::milliseconds kTapGuard{300};
    // A banner period's default length in seconds ("ads_banner_time_multiplier").
    static constexpr int kDefaultBannerPeriod = 60;
    // A text dialog's least height.
    static constexpr int kDialogTextMinHeight = 45;

    AdView(PlacementPick entry, AdOverlay *overlay, std::function<void()> onDismiss, AdViewDeps deps,
           QWidget *parent = nullptr);
    ~AdView() override;

    // The number of views in dialog mode right now; the product tour waits while it is above 0.
    static int openAdDialogCount();
    // Same region, and the same title, type, media, link, body, extra config and behaviour words.
    static bool adsEqual(const PlacementPick &a, const PlacementPick &b);

    // Fixed at construction: the view's destructor asks it while its overlay is being destroyed around it.
    bool isDialog() const { return m_dialog; }
    const PlacementPick &entry() const { return m_entry; }
    const AdViewState &state() const { return m_state; }
    // The close button of a dialog; null for a banner.
    QPushButton *closeButton() const { return m_close; }
    // What the close button shows in words: the countdown's text, empty while it shows only the close icon.
    QString closeButtonText() const;
    // Whether the close button shows the close icon.
    bool closeButtonShowsIcon() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Starts the view (done by its first showing).
    void start();
    // The host's new entry for this place.
    void updateAdView(PlacementPick entry);
    void onAdTapped();
    // The close button or the back key: ignored while the display countdown runs.
    void dismissAd();

signals:
    // The view's content was chosen anew (its picture arrived, or failed and gave way to the text).
    void contentChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildAdContent();
    void showTextContent();
    void showImageContent(const QString &address, bool cover);
    void setContent(QWidget *content);
    void placeFrame();
    void startAdDisplayCountdown();
    void onDisplayTick();
    void onAutoDismissTick(int secondsLeft);
    void logAdDisplay();
    void release();
    void recheckEligibility();
    void checkLanguage();
    void updateCloseButton();
    void removeOverlay();
    QVariantMap eventParams() const;
    QJsonObject &item() { return m_entry.second; }
    const QJsonObject &item() const { return m_entry.second; }

    PlacementPick m_entry;
    QPointer<AdOverlay> m_overlay;
    const bool m_dialog;
    std::function<void()> m_onDismiss;
    AdViewDeps m_deps;
    AdViewState m_state;
    AdFrame *m_frame = nullptr;
    QLabel *m_label = nullptr;
    QPushButton *m_close = nullptr;
    // A dialog's display countdown and auto-dismiss, on the deadline's whole seconds.
    SecondCountdown *m_displaySeconds = nullptr;
    SecondCountdown *m_dismissSeconds = nullptr;
    bool m_started = false;
    bool m_removing = false;
    // Answers of the image cache for an entry that has since been replaced are dropped.
    int m_contentGeneration = 0;
};

// The overlay entry of a dialog-mode ad over the root navigator: it fills the navigator and keeps to its
// size, with the backdrop of the ad's style (0 opaque black, 1 black at 54 %, 2 none, the page staying
// usable around the box), and holds the view in its centre.
class AdOverlay : public QWidget {
    Q_OBJECT
public:
    explicit AdOverlay(QWidget *navigator);

    // Puts the view in (once) and shows the overlay above everything in the navigator.
    void insert(AdView *view);
    AdView *view() const { return m_view; }
    // Takes the overlay away; the view goes with it.
    void remove();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void place();

    QPointer<AdView> m_view;
    bool m_removed = false;
};

}  // namespace mirrow::app
