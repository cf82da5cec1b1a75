/*
 * Offers the routing modes and applies the chosen one. The page keeps no copy of the mode:
 * rebuild() asks the controller for the current key, the catalogue and the scope, and draws the
 * rows and, where allowed, the split rules from them. A choice runs through selectRoutingMode(),
 * which hands the entry's parts to the controller, asks it to apply them, redraws and may open an
 * explanation. How often that explanation was seen is kept in the preferences and measured against
 * a remote limit. As the page does not subscribe to the controller, each change made here has to
 * call rebuild() itself.
 */
#include "routing_mode_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/navigation/links.h"
#include "core/navigation/navigation.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "ui/settings_page/split_rules_editor.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/icon_engine.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/scroll_hint_view.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

// Holds how many times the explanation was closed, or the limit itself once the user has asked not
// to see it again.
const QString kPopupCountKey = QStringLiteral("routeModePopupCount");
const QString kReadMoreKey = QStringLiteral("routing_mode_read_more_link");

// May be null while the store is not ready, so both users test the result first.
std::shared_ptr<PreferencesStore> preferences() { return ServiceLocator::instance().getIfReady<PreferencesStore>(); }

bool splitFlag(const VpnController &vpn, const char *name) { return vpn.settings().splitFlag(QLatin1String(name)); }

// One mode's row: the radio with its title and, under it, the description; a tap anywhere chooses it.
class ModeRow : public QFrame {
public:
    // The callback is called without a test, so it must not be empty.
    ModeRow(const RouteModeEntry &entry, bool selected, std::function<void()> choose) : m_choose(std::move(choose))
    {
        setObjectName(QStringLiteral("routingMode_") + entry.key);
        setCursor(Qt::PointingHandCursor);
        const Skin &skin = Skin::current();
        const QColor colour = selected ? skin.accent() : skin.textColour();
        const QString base = routeModeTitleBase(entry);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(8);
        m_radio = new QRadioButton;
        m_radio->setObjectName(QStringLiteral("modeRadio"));
        m_radio->setChecked(selected);
        // Each radio has its own row as parent, so Qt could not group them anyway. The mark moves
        // to another row because the page is rebuilt.
        m_radio->setAutoExclusive(false);
        m_radio->setStyleSheet(QStringLiteral("QRadioButton::indicator:checked { background: %1; border-radius: 7px; }")
                                   .arg(colour.name(QColor::HexArgb)));
        connect(m_radio, &QRadioButton::clicked, this, [this] {
            // Without auto-exclusion a click on a checked radio would uncheck it, leaving the
            // current mode unmarked. The signal is clicked, which setChecked() does not emit, so
            // this cannot call itself.
            m_radio->setChecked(true);
            m_choose();
        });
        line->addWidget(m_radio, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // The texts are found by suffix: a base of "split" gives "split_mode" for the title and
        // "split_mode_desc" for the description.
        QLabel *title = plainLabel(translate(base + QStringLiteral("_mode")));
        title->setObjectName(QStringLiteral("modeTitle"));
        title->setWordWrap(true);
        title->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(colour.name(QColor::HexArgb)));
        texts->addWidget(title);
        // With an empty fallback, a mode that has no description gets no second label instead of
        // showing its key.
        if (const QString desc = translate(base + QStringLiteral("_mode_desc"), QString()); !desc.isEmpty()) {
            QLabel *second = plainLabel(desc);
            second->setObjectName(QStringLiteral("modeDescription"));
            second->setWordWrap(true);
            QColor faint = skin.textColour();
            faint.setAlphaF(0.7f);
            second->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(faint.name(QColor::HexArgb)));
            texts->addWidget(second);
        }
        line->addLayout(texts, 1);
    }

protected:
    // Takes clicks on the texts and the free space; a click the radio accepts is handled by its
    // own signal. Moving off the row before letting go cancels the choice.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_choose();
    }

private:
    std::function<void()> m_choose;
    QRadioButton *m_radio = nullptr;
};

}  // namespace

QString routeModeTitleBase(const RouteModeEntry &entry) { return entry.defaultTranslationKey.value_or(entry.key); }

// QUrl returns the scheme in lower case, so capitals in it do no harm. The host is tested
// separately because an address can parse with a web scheme and still name no host; an empty text
// is not valid to begin with.
bool isReadMoreLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

RoutingModePage::RoutingModePage(std::shared_ptr<VpnController> controller, SiteLogos &logos, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)), m_logos(logos)
{
    setObjectName(QStringLiteral("routingModePage"));
    // The editor always starts from what is stored.
    m_controller->loadSplitRouteRules();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("routingModeContent"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 8, 16, 16);
    m_column->setSpacing(4);
    m_frame = new PageFrame({.body = new ScrollHintView(content), .titleText = translate(QStringLiteral("routing_mode_title"))}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // Draws the page without the help button, as the link has not been checked yet;
    // checkReadMore() redraws if the button is wanted.
    rebuild();
    detach(checkReadMore());
}

RoutingModePage::~RoutingModePage() = default;

QCoro::Task<> RoutingModePage::checkReadMore()
{
    QPointer<RoutingModePage> self(this);
    const QString link = RemoteConfig::instance().text(kReadMoreKey);
    // The check of the form comes first and costs nothing; canOpenLink() is awaited only for a
    // link that passes it.
    const bool usable = isReadMoreLink(link) && co_await canOpenLink(link, true);
    if (!self)
        co_return;
    m_readMore = usable;
    // The page already stands without the button, so a link that cannot be used needs no redraw.
    if (usable)
        rebuild();
}

void RoutingModePage::rebuild()
{
    clearLayout(m_column, true);
    m_section = nullptr;
    const QString current = m_controller->routeModeKey();
    if (m_listShown) {
        auto *labelRow = new QWidget;
        labelRow->setObjectName(QStringLiteral("routingModeLabelRow"));
        auto *line = new QHBoxLayout(labelRow);
        line->setContentsMargins(0, 0, 0, 4);
        QLabel *label = plainLabel(translate(QStringLiteral("split_routing_mode_select_label")));
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(Skin::current().textColour().name(QColor::HexArgb)));
        line->addWidget(label);
        // Unset until the check has answered, which counts as no.
        if (m_readMore.value_or(false)) {
            auto *help = new QToolButton;
            help->setObjectName(QStringLiteral("routingModeHelp"));
            help->setAutoRaise(true);
            help->setIcon(glyphIcon(icons::kHelp, Skin::current().textColour()));
            help->setIconSize(QSize(18, 18));
            help->setCursor(Qt::PointingHandCursor);
            connect(help, &QToolButton::clicked, this, [this] {
                // Read and tested again at the click, because the configuration may have changed
                // since the button was drawn.
                const QString link = RemoteConfig::instance().text(kReadMoreKey);
                if (!isReadMoreLink(link))
                    return;
                LaunchOptions options;
                options.raw = true;
                options.trust = LinkTrust::ConfiguredForOutside;
                // The lambda captures nothing and takes its values as parameters on purpose.
                // Parameters are copied into the coroutine's frame, while captures would live in
                // the lambda object, which is gone at the end of this statement although the
                // coroutine may still be running.
                detach([](const Navigation *navigation, QString target, LaunchOptions launch) -> QCoro::Task<> {
                    co_await launchExternal(navigation, target, launch);
                }(navigationOf(this), link, options));
            });
            line->addWidget(help);
        }
        line->addStretch(1);
        m_column->addWidget(labelRow);
        for (const RouteModeEntry &entry : m_controller->routeModeCatalogue()) {
            if (entry.available == false)
                continue;
            // A copy for the row's callback, which is called long after this loop and its entry
            // are gone.
            const QString key = entry.key;
            m_column->addWidget(new ModeRow(entry, key == current, [this, key] { selectRoutingMode(key); }));
        }
    }
    // Both must hold: the rules may be edited at all, and the mode in effect is a split one. After
    // a switch to a mode of another scope, the redraw therefore drops the section.
    if (splitFlag(*m_controller, "split_mode_configurable") && m_controller->routeScope() == QLatin1String("split")) {
        m_column->addSpacing(8);
        // The section is told whether the list is shown and gets the means to toggle it; the page
        // owns that state and rebuilds both parts together.
        m_section = new RoutingRulesSection(m_controller, current, m_listShown, [this] { toggleModesList(); }, m_logos);
        m_column->addWidget(m_section);
    }
    m_column->addStretch(1);
}

void RoutingModePage::toggleModesList()
{
    m_listShown = !m_listShown;
    rebuild();
}

void RoutingModePage::selectRoutingMode(const QString &key)
{
    // Choosing the current mode again does nothing: no event is logged, the routing is not applied
    // anew and no explanation appears.
    if (key == m_controller->routeModeKey())
        return;
    const QList<RouteModeEntry> catalogue = m_controller->routeModeCatalogue();
    const auto found = std::find_if(catalogue.begin(), catalogue.end(), [&](const RouteModeEntry &entry) { return entry.key == key; });
    // A key the catalogue does not hold is ignored, before anything has been changed.
    if (found == catalogue.end())
        return;
    const RouteModeEntry entry = *found;
    // The setting and its event are both skipped if the value is already right, so the event
    // stands for a real difference.
    if (entry.global != m_controller->isGlobalMode()) {
        detach(m_controller->setGlobalMode(entry.global));
        detach(logAnalyticsEvent(QStringLiteral("global_mode_change"), {{QStringLiteral("value"), entry.global}}));
    }
    // An empty method means the mode has no say in this, and the user's preference stays.
    // Otherwise "proxy" turns it on and any other word turns it off.
    if (!entry.method.isEmpty()) {
        const bool proxy = entry.method == QLatin1String("proxy");
        if (proxy != m_controller->proxyPreferred()) {
            detach(m_controller->setProxyPreferred(proxy));
            detach(logAnalyticsEvent(QStringLiteral("proxy_mode_change"), {{QStringLiteral("value"), m_controller->proxyPreferred()}}));
        }
    }
    // Set for every mode without comparison, and ahead of applyRouting(), which is to work with
    // the new values.
    detach(m_controller->setSplitFilter(entry.filter));
    detach(logAnalyticsEvent(QStringLiteral("routing_mode_change"), {{QStringLiteral("value"), m_controller->routeModeKey()}}));
    // Not awaited: with the tunnel up the controller reconnects, and the radio shows the choice at once.
    detach(m_controller->applyRouting(true));
    rebuild();
    // With a limit of 3 the explanation opens at counts 0, 1 and 2 and no longer at 3; a limit of
    // 0 turns it off.
    if (popupCount() < RemoteConfig::instance().derived().popupDisplayLimit)
        detach(showExplanation());
}

// A store that is not ready and a count not yet written both read as 0, that is, as not seen.
int RoutingModePage::popupCount() const
{
    auto store = preferences();
    return store ? int(store->prefsGetInt(kPopupCountKey).value_or(0)) : 0;
}

QCoro::Task<> RoutingModePage::showExplanation()
{
    QPointer<RoutingModePage> self(this);
    AppDialogConfig config;
    config.title = translate(QStringLiteral("routing_mode_title"));
    config.icon = infoIcon();
    config.message = translate(QStringLiteral("routing_mode_body"));
    config.buttonLabel = translate(QStringLiteral("confirm"));
    // The count is written when the popup closes, also when the page went first.
    auto notShowAgain = std::make_shared<bool>(m_notShowAgain);
    config.checkboxValue = *notShowAgain;
    config.checkboxLabel = translate(QStringLiteral("not_show_again"));
    config.onCheckboxChanged = [self, notShowAgain](bool value) {
        *notShowAgain = value;
        if (self)
            self->m_notShowAgain = value;
    };
    DialogOptions options;
    options.name = QStringLiteral("routingModeExplanation");
    co_await showAppDialog(this, std::move(config), options);
    const int limit = RemoteConfig::instance().derived().popupDisplayLimit;
    // With a limit of 3 and a count of 1, closing stores 2, or 3 if the box is ticked, and 3 fails
    // the test in selectRoutingMode(). As the limit and not a separate flag is stored, raising the
    // remote limit later brings the explanation back even for those who ticked the box.
    const int next = *notShowAgain ? limit : popupCount() + 1;
    if (auto store = preferences())
        co_await store->prefsSetInt(kPopupCountKey, next);
}

}  // namespace mirrow::app
