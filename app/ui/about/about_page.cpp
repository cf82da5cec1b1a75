/*
 * Shows the about page: its widgets are built on the first show and filled again whenever the
 * language or the user changes. The constructor only starts resolving the logo's path, while
 * showEvent() runs build() once, which lays out the column, connects the change signals and ends
 * in showLogo() and redraw(). The path and the logo label can arrive in either order, so
 * showLogo() is called from both sides and waits until both are there. redraw() sets the texts and
 * adds, keeps or drops the staff sections by the roles it reads at that moment.
 */
#include "about_page.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/content/content_placements.h"
#include "api/session/user_model.h"
#include "core/analytics/analytics_service.h"
#include "core/config/version_rules.h"
#include "core/guarded_scope.h"
#include "core/pictures/asset_alias.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/identity/device_context.h"
#include "core/router/store_providers.h"
#include "core/service_locator.h"
#include "diagnostics_panel.h"
#include "ui/network_checks/dns_speed_test_panel.h"
#include "ui/network_checks/port_check_button.h"
#include "ui/shell/skin/assets.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "vpn/update/update_check.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

const QString kLogoTemplate = QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png");
constexpr int kLogoSide = 150;
constexpr int kVersionText = 20;
constexpr int kIntentText = 16;
constexpr int kUpdateText = 20;
// The update button on a wide screen; elsewhere as wide as its label.
constexpr int kWideUpdateButton = 400;

}  // namespace

// The controller is looked up once, while the services are put together. A page made from them
// keeps that answer even when a controller becomes ready later.
AboutPage::Services AboutPage::Services::standard(UpdateDependencies update)
{
    Services services;
    services.vpn = ServiceLocator::instance().getIfReady<VpnController>();
    // `update` is captured by copy, because the button calls this long after standard() has
    // returned.
    services.checkForUpdate = [update] {
        // The manual check: whatever the channel's policy, a newer version is offered.
        UpdateCheckOptions options;
        options.usePolicy = false;
        detach(app::checkForUpdate(update, options));
    };
    services.logEvent = [](const QString &name) { detach(logAnalyticsEvent(name)); };
    services.dnsSpeedTestPanel = [](QWidget *parent) -> QWidget * { return new DnsSpeedTestPanel(parent); };
    services.portCheckButton = [](QWidget *parent) -> QWidget * { return new PortCheckButton(parent); };
    return services;
}

AboutPage::AboutPage(Services services, IdentitySwitchDependencies identitySwitch, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_identitySwitch(identitySwitch)
{
    setObjectName(QStringLiteral("AboutPage"));
    // The page may be destroyed while the path is being resolved. The guard travels as a parameter
    // because parameters are copied into the coroutine's frame, whereas captures would vanish with
    // the temporary lambda at its first wait.
    QPointer<AboutPage> self(this);
    detach([](QPointer<AboutPage> page) -> QCoro::Task<> {
        auto resolving = resolveAliasAsset(skinAssets(), kLogoTemplate);
        const QString path = co_await resolving;
        if (!page)
            co_return;
        // Stored even when the page has not been built yet: showLogo() then returns at once and
        // build() calls it again.
        page->m_logoPath = path;
        page->showLogo();
    }(self));
}

void AboutPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_built)
        return;
    // Set before build(), so that a show event arriving during the build cannot start a second
    // one.
    m_built = true;
    build();
}

void AboutPage::build()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("aboutColumn"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 12, 16, 24);
    m_column->setSpacing(12);
    m_logo = plainLabel(content);
    m_logo->setObjectName(QStringLiteral("aboutLogo"));
    m_logo->setAlignment(Qt::AlignCenter);
    // Hidden until showLogo() has a picture, so that a missing logo takes no room in the column.
    m_logo->hide();
    m_column->addWidget(m_logo, 0, Qt::AlignHCenter);
    m_version = plainLabel(content);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    m_version->setFont(textFont(kVersionText, true));
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setWordWrap(true);
    m_column->addWidget(m_version);
    m_intent = plainLabel(content);
    m_intent->setObjectName(QStringLiteral("aboutIntent"));
    m_intent->setFont(textFont(kIntentText));
    m_intent->setAlignment(Qt::AlignCenter);
    m_intent->setWordWrap(true);
    const QString textColour = QStringLiteral("color: %1;").arg(cssColour(Skin::current().textColour()));
    m_version->setStyleSheet(textColour);
    m_intent->setStyleSheet(textColour);
    m_column->addWidget(m_intent);
    m_updateButton = new QPushButton(content);
    m_updateButton->setObjectName(QStringLiteral("updateCheckButton"));
    applyButtonStyle(m_updateButton, ButtonStyleName::Wide);
    m_updateButton->setFont(textFont(kUpdateText, true));
    if (DeviceContext::current().largeScreen)
        m_updateButton->setFixedWidth(kWideUpdateButton);
    // Both services are optional; calling an empty std::function would throw, hence the two
    // checks.
    connect(m_updateButton, &QPushButton::clicked, this, [this] {
        if (m_services.checkForUpdate)
            m_services.checkForUpdate();
        if (m_services.logEvent)
            m_services.logEvent(QStringLiteral("check_update"));
    });
    m_column->addWidget(m_updateButton, 0, Qt::AlignHCenter);
    // The stretch stays last and keeps the content at the top: redraw() inserts the staff sections
    // right after the update button, which is before it.
    m_column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("aboutScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    PageFrameConfig config;
    config.body = scroll;
    // An empty title: neither a title text nor the install source's icon.
    config.titleView = new QWidget;
    auto *frame = new PageFrame(std::move(config), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    frame->watchScrolling();

    // Connected only now that the labels and the button exist, since redraw() writes to them
    // without checking each one. With the page as receiver, the connections end with it.
    connect(&localeModelOf(this), &Listenable::changed, this, &AboutPage::redraw);
    if (UserModel *users = readStore<UserModel>(this))
        connect(users, &Listenable::changed, this, &AboutPage::redraw);
    showLogo();
    redraw();
}

void AboutPage::showLogo()
{
    if (!m_logo || !m_logoPath)
        return;
    // Loaded for this page's pixel ratio. A picture that cannot be loaded leaves the label hidden.
    const QPixmap picture = assets::pixmap(*m_logoPath, QSize(kLogoSide, kLogoSide), devicePixelRatioF());
    if (picture.isNull())
        return;
    m_logo->setPixmap(picture);
    m_logo->setFixedSize(kLogoSide, kLogoSide);
    m_logo->show();
}

QStringList AboutPage::staffSections() const
{
    QStringList names;
    if (!m_column)
        return names;
    // Walks the column rather than the members, so the names come in the order on screen. The null
    // test comes first because the stretch has no widget and an absent section is null too, so the
    // two would otherwise match.
    for (int i = 0; i < m_column->count(); ++i)
        if (QWidget *widget = m_column->itemAt(i)->widget();
            widget && (widget == m_diagnostics || widget == m_dnsPanel || widget == m_portButton))
            names.append(widget->objectName());
    return names;
}

void AboutPage::redraw()
{
    if (!m_column)
        return;
    m_version->setText(translate(QStringLiteral("version_current"), std::nullopt,
                                 {{QStringLiteral("version"), AppIdentity::version()}}));
    m_intent->setText(translate(QStringLiteral("app_intent")));
    m_updateButton->setText(translate(QStringLiteral("update_check")));
    // Hiding the button does not take it out of the layout, so it still serves as the anchor for
    // the staff sections below.
    m_updateButton->setVisible(!isSwitchOn(QStringLiteral("app_review_switch")));

    const UserModel *users = readStore<UserModel>(this);
    const bool admin = userHasRole(users, QStringLiteral("admin"));
    // An administrator counts as a tester too and gets all three sections; a mere tester gets the
    // speed test and the port check.
    const bool tester = admin || userHasRole(users, QStringLiteral("tester"));
    // The staff sections stand after the update button, in this order; a section that stays keeps its state.
    int at = m_column->indexOf(m_updateButton) + 1;
    // Brings one section to its wanted state and moves `at` on only when a widget stands there.
    // With the button at index 3, an administrator's sections land at 4, 5 and 6, a tester's two
    // at 4 and 5. A missing factory counts as not wanted.
    const auto place = [&](QPointer<QWidget> &slot, bool wanted, const std::function<QWidget *(QWidget *)> &make) {
        if (!wanted || !make) {
            if (slot) {
                // Hidden at once but deleted only by the event loop. Until then it is still an
                // item of the column, and the sections that follow are inserted before it.
                slot->hide();
                slot->deleteLater();
            }
            slot = nullptr;
            return;
        }
        if (!slot)
            slot = make(m_column->parentWidget());
        if (!slot)
            return;
        // A new section has index -1 and is inserted here; one already in place is left untouched.
        if (m_column->indexOf(slot) != at) {
            m_column->removeWidget(slot);
            m_column->insertWidget(at, slot);
        }
        ++at;
    };
    // place() takes a QPointer<QWidget>, which the typed member cannot bind to, so the panel goes
    // through a local and is cast back. A dropped panel comes back as null.
    QPointer<QWidget> diagnostics = m_diagnostics.data();
    place(diagnostics, admin, [this](QWidget *parent) -> QWidget * { return new DiagnosticsPanel(m_services.vpn, m_identitySwitch, parent); });
    m_diagnostics = qobject_cast<DiagnosticsPanel *>(diagnostics.data());
    place(m_dnsPanel, tester, m_services.dnsSpeedTestPanel);
    place(m_portButton, tester, m_services.portCheckButton);
    if (m_diagnostics)
        m_diagnostics->redraw();
}

}  // namespace mirrow::app
