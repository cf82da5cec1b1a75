/*
 * Shows a language's recommended sites by category, with an ad and a few switches under them, as a
 * routed page or in a dialog. What the page needs from the rest of the program comes in through
 * TopSitesDeps, which standard() fills with the real services. The header and frame are built
 * once; everything below is thrown away and made again by rebuild, which takes the content, the ad
 * and the switches in turn from the page's fields. So a change sets its field or the countdown
 * first and calls rebuild after. Pages opened after a connection also run a countdown that closes
 * them unless the user chose to keep them open.
 */
#include "top_sites_page.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "dismiss_countdown.h"
#include "top_site_tiles.h"
#include "api/content/faq_top_sites.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/listenable.h"
#include "core/navigation/links.h"
#include "core/prefs/preferences_store.h"
#include "core/router/router.h"
#include "core/service_locator.h"
#include "ui/content/ad_parts.h"
#include "ui/content/ad_view.h"
#include "ui/content/content_links.h"
#include "ui/home/views/home_sections.h"
#include "ui/navigator_root_view.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/checkbox_row.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/progress_spinner.h"
#include "ui/shell/widgets/shown_items.h"

namespace mirrow::app {
namespace {

// The category laid out as a grid of tiles; any other name gives a list of rows with descriptions.
const QString kFeatured = QStringLiteral("featured");
const QString kAdRegion = QStringLiteral("top_sites_header");
constexpr int kListLogoWidth = 50;
constexpr int kMinTabsWidth = 105;
constexpr std::chrono::milliseconds kAdRetry{500};
QString dismissText(int seconds)
{
    return translate(QStringLiteral("seconds_till_dismiss"), QString::number(seconds),
                     {{QStringLiteral("seconds"), QString::number(seconds)},
                      {QStringLiteral("second_unit"), translate(QStringLiteral("second_unit"))}});
}

QString siteText(const QJsonObject &site, const char *key) { return site.value(QLatin1String(key)).toString(); }

// Null until the store is ready. Reading then yields no value, so the caller's default applies,
// and writing does nothing.
std::shared_ptr<PreferencesStore> sitesPreferences()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<PreferencesStore>() ? locator.get<PreferencesStore>() : nullptr;
}

}  // namespace

// Roughly one column per 50 px, less one, and never under five. A width of 400 gives 400 / 50 - 1
// = 7; a width of 200 would give 3 and is raised to 5. The featured grid shares its width out by
// this number.
int topSiteColumns(int available) { return std::max(5, available / 50 - 1); }

void openTopSitesDialog(QWidget *context, HeaderWebViews &headerViews, RootView &shownOn)
{
    if (!context)
        return;
    // The layer keeps 24 px around what it shows.
    constexpr int kLayerInset = 24;
    auto *page = new TopSitesPage(true, TopSitesDeps::standard(headerViews, shownOn));
    const QWidget *window = context->window();
    // Sized once from the window as it is now: 800 by 600 gives a page of 752 by 552. The floor of
    // 200 keeps the page usable in a very small window.
    page->setFixedSize(std::max(200, window->width() - 2 * kLayerInset), std::max(200, window->height() - 2 * kLayerInset));
    showDialogLayer(context, page, DialogOptions{.barrierDismissible = true, .name = QStringLiteral("topSites"), .onePerKind = true});
}

// The callbacks keep references to headerViews and shownOn, not copies, so both must outlive the
// page that uses these deps.
TopSitesDeps TopSitesDeps::standard(HeaderWebViews &headerViews, RootView &shownOn)
{
    TopSitesDeps deps;
    deps.shownOn = &shownOn;
    deps.clock = AdClock::steady();
    // Language and sites are looked up at each call, so a rebuild after a change of language shows
    // the new language's list.
    deps.sites = [] {
        LocaleModel &locale = LocaleModel::instance();
        return locale.topSites().value(locale.language());
    };
    // Not a coroutine itself: the task keeps no capture of this lambda.
    deps.refresh = [screen = &shownOn](bool force) {
        return refreshTopSites(LocaleModel::instance(), *screen, force);
    };
    deps.preference = [](const QString &key) -> std::optional<bool> {
        const auto preferences = sitesPreferences();
        return preferences ? preferences->prefsGetBool(key) : std::nullopt;
    };
    // The coroutine gets its own shared pointer, which keeps the store alive until the write has
    // ended, even if the page is closed meanwhile.
    deps.setPreference = [](const QString &key, bool value) {
        if (const auto preferences = sitesPreferences())
            detach([](std::shared_ptr<PreferencesStore> p, QString k, bool v) -> QCoro::Task<> { co_await p->prefsSetBool(k, v); }(
                preferences, key, value));
    };
    deps.configValue = [](const QString &key) { return RemoteConfig::instance().value(key); };
    deps.logEvent = [](const QString &name, const QVariantMap &params) { detach(logAnalyticsEvent(name, params)); };
    deps.openLink = [](const QString &link, const QString &event, const QVariantMap &params) {
        detach([](QString l, QString e, QVariantMap p) -> QCoro::Task<> {
            co_await openContentLink(appRootView().navigation(), l, e, p);
        }(link, event, params));
    };
    // The qualified name is needed: inside this member function a plain canOpenLink would mean the
    // field of TopSitesDeps, not the free function.
    deps.canOpenLink = [](QString link) { return mirrow::app::canOpenLink(std::move(link)); };
    deps.adBanner = [](const PlacementPick &entry, std::function<void()> onDismiss, QWidget *parent) -> QWidget * {
        return new AdView(entry, nullptr, std::move(onDismiss), AdViewDeps::standard(), parent);
    };
    deps.locale = &LocaleModel::instance();
    deps.header = [&headerViews](QWidget *parent) { return topSitesHeader(headerViews, parent); };
    return deps;
}

// The order matters. The countdown object must exist before the first rebuild, since the switches
// ask it for a value, and that rebuild comes before the refresh, so sites already known show at
// once. The refresh and the link check end later and find the page through a guarded pointer.
TopSitesPage::TopSitesPage(bool openedAfterConnection, TopSitesDeps deps, QWidget *parent)
    : QWidget(parent), m_afterConnection(openedAfterConnection), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("topSitesPage"));
    m_showSitesOnConnect = m_deps.preference(QStringLiteral("showSitesOnConnect")).value_or(true);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 8);
    m_column->setSpacing(6);
    if (m_deps.header)
        if (QWidget *header = m_deps.header(content))
            m_column->addWidget(header);
    // The part that rebuild empties. The header sits beside it in the column, outside its reach,
    // and so is made only once.
    m_body = new QWidget(content);
    new QVBoxLayout(m_body);
    m_body->layout()->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_body, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageFrame({.body = content, .titleText = translate(QStringLiteral("top_sites"))}, this));

    // The page is both the parent and the watched widget, so the count runs only while the page is
    // visible and pauses when it is hidden.
    m_countdown = new DismissCountdown(kCountdownStart, m_deps.clock, this);
    connect(m_countdown, &DismissCountdown::changed, this, &TopSitesPage::showCountdown);
    connect(m_countdown, &DismissCountdown::ended, this, &TopSitesPage::close);

    if (m_deps.locale)
        connect(m_deps.locale, &Listenable::changed, this, &TopSitesPage::rebuild);
    const QPointer<TopSitesPage> self(this);
    rebuild();
    // The page may be closed before the refresh ends, hence the check after the wait. m_refreshed
    // is set before the rebuild, as it is what replaces the spinner with the empty text and the
    // refresh button.
    detach([](QPointer<TopSitesPage> page, std::function<QCoro::Task<>(bool)> refresh) -> QCoro::Task<> {
        co_await refresh(false);
        // Sites that arrived tell the locale's listeners; an empty list shows its refresh button now.
        if (page) {
            page->m_refreshed = true;
            if (page->m_deps.sites().isEmpty())
                page->rebuild();
        }
    }(self, m_deps.refresh));
    // The link behind the "more" button. Whether it can be opened is found out asynchronously, so
    // the page first appears without the button and is rebuilt once the answer is yes.
    const QString more = m_deps.configValue(QStringLiteral("top_sites")).value_or(QString());
    if (!more.isEmpty())
        detach([](QPointer<TopSitesPage> page, QCoro::Task<bool> check) -> QCoro::Task<> {
            const bool available = co_await std::move(check);
            if (page && available) {
                page->m_moreLink = true;
                page->rebuild();
            }
        }(self, m_deps.canOpenLink(more)));
    if (m_afterConnection) {
        m_stayOpen = m_deps.preference(QStringLiteral("sitesStayOpen")).value_or(false);
        if (!m_stayOpen) {
            // Once started, the countdown has a value to show, and the rebuild after it adds the
            // label for it.
            startDismissCountdown();
            rebuild();
        }
    }
}

// The countdown is a child and is destroyed only by the base class, after this body. Stopping it
// here keeps it from calling into a page that is already partly gone.
TopSitesPage::~TopSitesPage() { m_countdown->stop(); }

std::optional<int> TopSitesPage::countdown() const { return m_countdown->shown(); }

void TopSitesPage::startDismissCountdown() { m_countdown->start(); }

// Changes only the label's text, so a tick costs no rebuild and leaves the list's scroll position
// alone. The label is missing when no countdown was on at the last rebuild.
void TopSitesPage::showCountdown()
{
    const std::optional<int> seconds = countdown();
    if (m_countdownText && seconds)
        m_countdownText->setText(dismissText(*seconds));
}

// Reached from the countdown's end and open to other callers. The flag is set before the signal,
// so a listener that calls close again does nothing, and rebuild also stops working from then on.
// A page in a dialog closes its layer; otherwise the router goes back, if it has a page to go back
// to.
void TopSitesPage::close()
{
    if (m_closing)
        return;
    m_closing = true;
    emit dismissed();
    if (isInOpenDialogLayer(this))
        closeDialogLayer(this);
    else if (Router *router = Router::of(this); router && router->canPop())
        router->pop();
}

// The countdown is changed before the rebuild because the switches read it: with true its label
// disappears, with false it returns at the full count, not at the value it had.
void TopSitesPage::setSitesStayOpen(bool value)
{
    m_stayOpen = value;
    if (value)
        m_countdown->stop();
    else
        startDismissCountdown();
    m_deps.setPreference(QStringLiteral("sitesStayOpen"), value);
    m_deps.logEvent(QStringLiteral("sites_stay_open"), {{QStringLiteral("value"), value}});
    rebuild();
}

// The switch says "don't show" while the stored value says "show", so ticking it saves false.
// Nothing else on the page depends on this value, so no rebuild follows.
void TopSitesPage::setDontShowSitesAgain(bool value)
{
    m_showSitesOnConnect = !value;
    m_deps.setPreference(QStringLiteral("showSitesOnConnect"), m_showSitesOnConnect);
    m_deps.logEvent(QStringLiteral("show_sites_on_connect"), {{QStringLiteral("value"), m_showSitesOnConnect}});
}

void TopSitesPage::selectCategory(const QString &name)
{
    // Choosing the current tab again keeps the list as it is, with its scroll position.
    if (name == m_selected)
        return;
    m_selected = name;
    rebuild();
}

// Decides which ad the next banner gets. A fresh pick replaces the current one. Without a pick,
// the ad is dropped if the placement is showing nowhere, and kept if it is showing and this page
// has one. If it is showing but this page has none, a timer runs the whole rebuild again after
// half a second; the timer is bound to the page and dies with it.
void TopSitesPage::rebuildAd()
{
    if (const std::optional<PlacementPick> pick = ContentPlacements::pickPlacementItem(*m_deps.shownOn, kAdRegion)) {
        m_ad = pick;
    } else if (!ContentPlacements::isPlacementShowing(kAdRegion)) {
        m_ad.reset();
    } else if (!m_ad) {
        // Another page shows the placement's ad: look again once it may have given it back.
        QTimer::singleShot(kAdRetry, this, &TopSitesPage::rebuild);
    }
}

// Empties the body and fills it from top to bottom: content, ad, switches. The old widgets are
// deleted at once, so a callback from a widget in the body should queue this call instead of
// making it directly.
void TopSitesPage::rebuild()
{
    if (m_closing)
        return;
    QLayout *layout = m_body->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The label was deleted with the old switches. buildSwitches sets the pointer again if there
    // is a countdown to show.
    m_countdownText = nullptr;
    layout->addWidget(buildContent());
    rebuildAd();
    if (m_ad && m_deps.adBanner) {
        const QPointer<TopSitesPage> self(this);
        // The banner reports its dismissal from its own code, and the rebuild deletes it, so the
        // work is queued. Qt drops the queued call if the page is destroyed first. The factory may
        // return null, and the page then has no banner.
        if (QWidget *banner = m_deps.adBanner(*m_ad, [self] {
                if (self)
                    QMetaObject::invokeMethod(self, [self] { self->m_ad.reset(); self->rebuild(); }, Qt::QueuedConnection);
            }, m_body))
            layout->addWidget(banner);
    }
    layout->addWidget(buildSwitches());
}

// Returns one of three views: a spinner while there are no sites and the refresh is still running,
// a text with a refresh button when it ended without sites, or the tabs beside the chosen
// category's sites.
QWidget *TopSitesPage::buildContent()
{
    const Skin &skin = Skin::current();
    const QVariantMap sites = m_deps.sites ? m_deps.sites() : QVariantMap();
    // Made in the page, and every widget under it in its place: a tree built apart is styled by the theme's
    // sheet once more as it moves in (every widget re-polished, each own sheet's style made anew).
    auto *area = new QWidget(m_body);
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    if (sites.isEmpty()) {
        auto *column = new QVBoxLayout(area);
        // Stretch 1 above and 2 below puts the group at a third of the spare height: of 300 px
        // left over, 100 are above it and 200 below.
        column->addStretch(1);
        if (m_refreshed) {
            QLabel *empty = plainLabel(translate(QStringLiteral("empty_content")), area);
            empty->setObjectName(QStringLiteral("topSitesEmpty"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(skin.textColour())));
            column->addWidget(empty);
            column->addSpacing(20);
            auto *refresh = new QPushButton(translate(QStringLiteral("refresh")), area);
            refresh->setObjectName(QStringLiteral("topSitesRefresh"));
            connect(refresh, &QPushButton::clicked, this, [this] {
                // Clearing the flag makes the queued rebuild show the spinner again. When the
                // forced refresh ends, the flag is set and the page rebuilt whatever came back, so
                // the spinner gives way to sites or to the button.
                m_refreshed = false;
                const QPointer<TopSitesPage> self(this);
                detach([](QPointer<TopSitesPage> page, std::function<QCoro::Task<>(bool)> again) -> QCoro::Task<> {
                    co_await again(true);
                    if (page) {
                        page->m_refreshed = true;
                        page->rebuild();
                    }
                }(self, m_deps.refresh));
                // Queued because the rebuild deletes the very button whose click is being handled.
                QMetaObject::invokeMethod(this, &TopSitesPage::rebuild, Qt::QueuedConnection);
            });
            column->addWidget(refresh, 0, Qt::AlignHCenter);
        } else {
            auto *ring = new ProgressSpinner(3, skin.accent(), 28, area);
            column->addWidget(ring, 0, Qt::AlignHCenter);
        }
        column->addStretch(2);
        return area;
    }
    auto *row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The category tabs: a quarter of the window, at least 105 px.
    auto *tabs = new QWidget(area);
    tabs->setObjectName(QStringLiteral("topSiteCategoryTabs"));
    m_tabs = tabs;
    // A page 800 px wide gives tabs of 200 px; at 400 px a quarter would be 100, so the minimum of
    // 105 applies. resizeEvent repeats this when the width changes.
    tabs->setFixedWidth(std::max(kMinTabsWidth, width() / 4));
    auto *tabColumn = new QVBoxLayout(tabs);
    tabColumn->setContentsMargins(0, 0, 0, 0);
    tabColumn->setSpacing(0);
    const QString align = m_deps.configValue(QStringLiteral("top_sites_categories_align")).value_or(QStringLiteral("right"));
    // "left" and "start" mean left, "center" means centred, and any other value falls back to
    // right, as a missing setting does.
    const Qt::Alignment labelAlign = align == QLatin1String("left") || align == QLatin1String("start") ? Qt::AlignLeft
                                     : align == QLatin1String("center")                               ? Qt::AlignHCenter
                                                                                                       : Qt::AlignRight;
    // One style sheet for every tab, parsed once; the chosen tab is told apart by its property.
    tabs->setStyleSheet(QStringLiteral("QPushButton { text-align: %1; padding: 10px 8px; border: none; border-right: 2px solid transparent;"
                                       " background: transparent; color: %2; }"
                                       " QPushButton[chosen=\"true\"] { border-right-color: %3; color: %3; }")
                            .arg(labelAlign == Qt::AlignLeft ? QStringLiteral("left") : labelAlign == Qt::AlignHCenter ? QStringLiteral("center") : QStringLiteral("right"),
                                 cssColour(skin.textColour()), cssColour(skin.accent())));
    // A QVariantMap is sorted by key, so the tabs follow the order of the untranslated names,
    // whatever the labels read.
    for (auto it = sites.constBegin(); it != sites.constEnd(); ++it) {
        const QString name = it.key();
        auto *tab = new QPushButton(translate(QStringLiteral("category_") + name, name), tabs);
        tab->setObjectName(QStringLiteral("topSiteTab"));
        tab->setProperty("category", name);
        // Set before the tab is first styled, so the sheet's rule applies without a re-polish; a
        // new choice makes new tabs. The other tabs have a transparent border of the same 2 px, so
        // the text does not shift between the two states.
        tab->setProperty("chosen", name == m_selected);
        tab->setCursor(Qt::PointingHandCursor);
        connect(tab, &QPushButton::clicked, this, [this, name] { selectCategory(name); });
        tabColumn->addWidget(tab);
    }
    tabColumn->addStretch(1);
    row->addWidget(tabs);
    auto *divider = new QWidget(area);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(cssColour(skin.values().secondary)));
    row->addWidget(divider);

    auto *scroll = new QScrollArea(area);
    scroll->setObjectName(QStringLiteral("topSitesList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    scroll->setWidget(list);
    // The scroll area paints what it holds by default: the page's background shows through instead.
    list->setAutoFillBackground(false);
    // If the selected category is not in this language's data, value() gives an invalid variant
    // and toList an empty list: the tabs still show, beside an empty area.
    const QVariantList chosen = shownItems(sites.value(m_selected).toList());
    if (m_selected == kFeatured) {
        auto *listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        auto *grid = new FeaturedGrid(list);
        grid->setObjectName(QStringLiteral("topSitesGrid"));
        for (const QVariant &value : chosen) {
            const QJsonObject site = QJsonObject::fromVariantMap(value.toMap());
            const QString link = siteText(site, "field_links");
            const QString title = siteText(site, "title");
            // A site without a link gets an empty function, which the tile checks before calling,
            // so a click on it does nothing.
            auto *tile = new SiteTile(title, link.isEmpty() ? std::function<void()>() : [this, link, title] {
                m_deps.openLink(link, QStringLiteral("launch_url_top_site"), {{QStringLiteral("title"), title}});
            }, grid);
            tile->setObjectName(QStringLiteral("topSiteTile"));
            // The caption's colour in the tile's palette, which no rule of the theme's sheet touches.
            QPalette captionColours = tile->palette();
            captionColours.setColor(QPalette::WindowText, skin.textColour());
            tile->setPalette(captionColours);
            // Without a logo address this passes null. The tile then draws only its caption, still
            // at the height below the logo square, so it lines up with its neighbours.
            tile->setLogo(sitePicture(siteText(site, "field_logo"), QSize(kTopSiteLogoSide, kTopSiteLogoSide), tile));
            grid->addTile(tile);
        }
        listColumn->addWidget(grid);
        listColumn->addStretch(1);
    } else {
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(8, 4, 8, 4);
        QColor faded = skin.textColour();
        faded.setAlphaF(0.75);
        HtmlStyle body;
        body.colour = faded;
        // Zero margins here and on the paragraphs below keep the description tight under the
        // site's name.
        body.margin = HtmlSides::all(0);
        body.fontSizePx = 10;
        HtmlStyle paragraph;
        paragraph.margin = HtmlSides::all(0);
        const HtmlStyleSheet styles{{QStringLiteral("body"), body}, {QStringLiteral("p"), paragraph}};
        for (const QVariant &value : chosen) {
            const QJsonObject site = QJsonObject::fromVariantMap(value.toMap());
            const QString link = siteText(site, "field_links");
            const QString title = siteText(site, "title");
            auto *item = new SiteButton(link.isEmpty() ? std::function<void()>() : [this, link, title] {
                m_deps.openLink(link, QStringLiteral("launch_url_top_site"), {{QStringLiteral("title"), title}});
            }, list);
            item->setObjectName(QStringLiteral("topSiteListItem"));
            auto *itemRow = new QHBoxLayout(item);
            itemRow->setContentsMargins(0, 6, 0, 6);
            // The holder has its fixed 50 by 40 size even when a site has no logo, so the texts of
            // all rows start at the same left edge.
            itemRow->addWidget(siteLogo(siteText(site, "field_logo"), QSize(kListLogoWidth, kTopSiteLogoSide), item), 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            QLabel *name = plainLabel(title, item);
            name->setFont(textFont(13, true));
            name->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(skin.textColour())));
            texts->addWidget(name);
            auto *text = new HtmlContentView(siteText(site, "body"), styles, false, item);
            // Lets clicks on the description pass through to the row, which is what opens the
            // link; otherwise the view could take them.
            text->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(text);
            itemRow->addLayout(texts, 1);
            column->addWidget(item);
        }
        column->addStretch(1);
    }
    row->addWidget(scroll, 1);
    return area;
}

// buildContent fixes the tabs' width from the page's width at that moment, often before the page
// has its final size, so it is set again here.
void TopSitesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A quarter of the page's width, at least 105 px.
    if (m_tabs)
        m_tabs->setFixedWidth(std::max(kMinTabsWidth, width() / 4));
}

// Builds the bottom rows from the page's fields. "Stay open" and the countdown appear only after a
// connection; the switch against showing the sites again is there in both cases, under a different
// text.
QWidget *TopSitesPage::buildSwitches()
{
    const Skin &skin = Skin::current();
    auto *box = new QWidget(m_body);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 4, 12, 0);
    column->setSpacing(2);
    if (m_afterConnection) {
        auto *row = new QHBoxLayout;
        // Queued because setSitesStayOpen rebuilds the page and so deletes this row during its own
        // callback. The other switch can call its setter directly, as that one does not rebuild.
        auto *stay = new CheckboxRow(m_stayOpen, translate(QStringLiteral("stay_open")), [this](bool value) {
            QMetaObject::invokeMethod(this, [this, value] { setSitesStayOpen(value); }, Qt::QueuedConnection);
        }, box);
        stay->setObjectName(QStringLiteral("sitesStayOpenSwitch"));
        // The page's text colour: the kit's rows are made for white dialogs.
        stay->setLabelColour(skin.textColour());
        row->addWidget(stay, 1);
        // Starts from the value of this moment, so a rebuild in mid-count, say at 7, shows 7 again
        // and not the full count.
        if (const std::optional<int> seconds = countdown()) {
            m_countdownText = plainLabel(dismissText(*seconds), box);
            m_countdownText->setObjectName(QStringLiteral("topSitesCountdown"));
            m_countdownText->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(skin.textColour())));
            row->addWidget(m_countdownText);
        }
        column->addLayout(row);
    }
    auto *row = new QHBoxLayout;
    const QString label = m_afterConnection ? QStringLiteral("not_show_sites_again") : QStringLiteral("not_show_sites_again_on_connect");
    auto *dontShow = new CheckboxRow(!m_showSitesOnConnect, translate(label), [this](bool value) { setDontShowSitesAgain(value); }, box);
    dontShow->setObjectName(QStringLiteral("dontShowSitesSwitch"));
    dontShow->setLabelColour(skin.textColour());
    row->addWidget(dontShow, 1);
    // The empty fallback means that a language without this text gets no button, even when the
    // link can be opened.
    const QString moreText = translate(QStringLiteral("top_sites_more"), QString());
    if (m_moreLink && !moreText.isEmpty()) {
        auto *more = new QPushButton(moreText, box);
        more->setObjectName(QStringLiteral("topSitesMore"));
        more->setFlat(true);
        more->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }").arg(cssColour(skin.accent())));
        // The address is read again at the click, so the button follows a setting that changed
        // after it was built.
        connect(more, &QPushButton::clicked, this, [this] {
            m_deps.openLink(m_deps.configValue(QStringLiteral("top_sites")).value_or(QString()),
                            QStringLiteral("launch_url_top_site_more"), {});
        });
        row->addWidget(more);
    }
    column->addLayout(row);
    return box;
}

}  // namespace mirrow::app
