/*
 * Draws the staff's diagnostics: facts about the app, device and address, the override form, the
 * host lists and the needle form. The two forms are built once and keep what was typed, while the
 * facts and lists are emptied and made anew at each redraw(). The registry's host status drives a
 * timer: status 0 means a probe is pending, and as long as there is one the timer redraws the
 * panel. It stops itself when none is left, and redraw() starts it again when a new one turns up.
 * The begin and end methods keep one running flag for both forms and play the animation of the
 * button concerned.
 */
#include "diagnostics_panel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "api/hosts/built_in_hosts.h"
#include "api/hosts/host_registry.h"
#include "api/request_signer.h"
#include "config/identity_switch.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/identity/device_context.h"
#include "core/identity/launch_params.h"
#include "diagnostics_rows.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/async_button.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "vpn/public_ip/public_ip_detector.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

constexpr int kHeadingText = 15;
constexpr int kFactGap = 12;
// The fields' own animations run 3 s forward, so their buttons shrink in 0.45 s.
constexpr int kActionAnimationMs = 3000;

// Also used with an empty text by the forms, whose captions are filled in later by retranslate().
QLabel *sectionHeading(const QString &text, const QColor &colour, QWidget *parent)
{
    QLabel *heading = plainLabel(text, parent);
    heading->setObjectName(QStringLiteral("diagnosticsHeading"));
    heading->setFont(textFont(kHeadingText, true));
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(colour)));
    heading->setWordWrap(true);
    return heading;
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(textFont(13, true));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(Skin::current().textColour())));
    return label;
}

// The hint is visible only in an empty field, so clearing an override field reveals the suggested
// host or app id.
QLineEdit *formField(const QString &name, const QString &text, const QString &hint, Qt::InputMethodHints hints,
                     QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setAccessibleName(name);
    field->setPlaceholderText(hint);
    field->setInputMethodHints(hints);
    setKitRole(field, "textField");
    return field;
}

}  // namespace

DiagnosticsPanel::DiagnosticsPanel(std::shared_ptr<VpnController> vpn, IdentitySwitchDependencies identitySwitch,
                                   QWidget *parent)
    : QWidget(parent), m_vpn(std::move(vpn)), m_identitySwitch(identitySwitch)
{
    setObjectName(QStringLiteral("DiagnosticsPanel"));
    // Made before the forms, because buildForm() and buildNeedleForm() hand them to their buttons.
    m_applyAnimation = new ProgressController(kActionAnimationMs, this);
    m_needleAnimation = new ProgressController(kActionAnimationMs, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(10);
    // The facts have a container of their own, as have the host lists further down, so that
    // emptying them never touches the forms in between.
    auto *facts = new QWidget(this);
    m_facts = new QVBoxLayout(facts);
    m_facts->setContentsMargins(0, 0, 0, 0);
    m_facts->setSpacing(2);
    column->addWidget(facts);
    column->addWidget(buildForm());
    auto *lists = new QWidget(this);
    m_hostLists = new QVBoxLayout(lists);
    m_hostLists->setContentsMargins(0, 0, 0, 0);
    m_hostLists->setSpacing(2);
    column->addWidget(lists);
    column->addWidget(buildNeedleForm());

    // The tunnel version is asked for once per panel. The coroutine holds the controller itself,
    // so the request can finish after the panel is gone; its answer is then dropped.
    if (m_vpn) {
        QPointer<DiagnosticsPanel> self(this);
        detach([](QPointer<DiagnosticsPanel> panel, std::shared_ptr<VpnController> controller) -> QCoro::Task<> {
            auto fetching = controller->fetchTunnelVersion();
            const std::optional<QString> version = co_await fetching;
            if (!panel)
                co_return;
            panel->m_tunnelVersion = version;
            panel->m_tunnelVersionDone = true;
            panel->redraw();
        }(self, m_vpn));
    }
    redraw();
    // Started whether or not a probe is pending: if none is, the first tick stops the timer and
    // draws once more.
    startStatusRefresh();
}

// The timer and the animations are children, which Qt deletes only in the base destructor, after
// this class's members are gone. Stopping them here keeps them from running on in between.
DiagnosticsPanel::~DiagnosticsPanel()
{
    if (m_statusRefresh)
        m_statusRefresh->stop();
    m_applyAnimation->stop();
    m_needleAnimation->stop();
}

// Tells whether the panel itself was shown, not whether it can be seen now. When only a parent is
// hidden, isVisible() is false but Qt does not set the hidden state on the child, so the result is
// true. It is false before the first show and after AboutPage hides a section it drops, so late
// results open no dialog then.
bool DiagnosticsPanel::shown() const { return isVisible() || !testAttribute(Qt::WA_WState_Hidden); }

// The captions start empty and get their text from retranslate() at the first redraw(). The fields
// are filled with the values in use, so applying without an edit submits the current host and app
// id.
QWidget *DiagnosticsPanel::buildForm()
{
    const Skin &skin = Skin::current();
    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("overrideForm"));
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, kFactGap, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(translated(sectionHeading({}, skin.accent(), form), "setting_brain"));
    layout->addWidget(translated(fieldLabel({}, form), "brain_url"));
    const QStringList &known = HostRegistry::instance().knownHosts();
    // first() must not be called on an empty list, so without known hosts there is no hint.
    m_hostField = formField(QStringLiteral("hostField"), HostRegistry::instance().baseUrl(),
                            known.isEmpty() ? QString() : known.first(), Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase,
                            form);
    layout->addWidget(m_hostField);
    layout->addWidget(translated(fieldLabel({}, form), "brain_app"));
    m_appIdField = formField(QStringLiteral("appIdField"), AppIdentity::app(), QString::fromLatin1(kDefaultAppId),
                             Qt::ImhNoAutoUppercase, form);
    layout->addWidget(m_appIdField);
    // Enter in the host field moves on to the app id; Enter there applies, just as the button
    // does.
    connect(m_hostField, &QLineEdit::returnPressed, m_appIdField, [this] { m_appIdField->setFocus(); });
    connect(m_appIdField, &QLineEdit::returnPressed, this, [this] { applyHostOverride(); });
    m_applyButton = translated(new AsyncButton({}, m_applyAnimation, form), "brain_change");
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    connect(m_applyButton, &AsyncButton::clicked, this, [this] { applyHostOverride(); });
    layout->addWidget(m_applyButton, 0, Qt::AlignHCenter);
    return form;
}

// Built like the override form, but its captions carry English fallbacks and its field starts
// empty.
QWidget *DiagnosticsPanel::buildNeedleForm()
{
    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("needleForm"));
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, kFactGap, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(translated(sectionHeading({}, Skin::current().accent(), form), "needle_test", "Needle Test"));
    layout->addWidget(translated(fieldLabel({}, form), "needle_url", "Url"));
    m_needleField = formField(QStringLiteral("needleField"), QString(), QString(),
                              Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase, form);
    layout->addWidget(m_needleField);
    // Called without a page, which makes runNeedleTest() read this field and animate this form's
    // button.
    connect(m_needleField, &QLineEdit::returnPressed, this, [this] { runNeedleTest(); });
    m_needleButton = translated(new AsyncButton({}, m_needleAnimation, form), "get_needle_domain", "Get Needle Domain");
    m_needleButton->setObjectName(QStringLiteral("needleButton"));
    connect(m_needleButton, &AsyncButton::clicked, this, [this] { runNeedleTest(); });
    layout->addWidget(m_needleButton, 0, Qt::AlignHCenter);
    return form;
}

// Sets the captions of both forms in the current language. Entries without a fallback pass none to
// translate(). A widget that no longer exists fails both casts and is skipped.
void DiagnosticsPanel::retranslate()
{
    for (const FormText &text : m_formTexts) {
        const QString shown = translate(QString::fromLatin1(text.key),
                                        text.fallback ? std::optional(QString::fromLatin1(text.fallback)) : std::nullopt);
        if (auto *label = qobject_cast<QLabel *>(text.widget.data()))
            label->setText(shown);
        else if (auto *button = qobject_cast<QAbstractButton *>(text.widget.data()))
            button->setText(shown);
    }
}

// Can be called at any time after construction: the typed texts survive, because only the captions
// of the forms are touched. The rows are replaced, so no pointer to one may be kept across this
// call.
void DiagnosticsPanel::redraw()
{
    retranslate();
    drawFacts();
    drawHostLists();
    // A test started since the last tick (a probe records its host as pending at once) needs the refresh.
    if (!statusRefreshRunning())
        for (const auto &entry : HostRegistry::instance().hostStatus())
            if (entry.second.status == 0) {
                // This only starts the timer and does not draw, so there is no recursion. One
                // pending host is enough, hence the break.
                startStatusRefresh();
                break;
            }
}

// Rebuilds every fact row from the current values. The row labels are fixed English; only the
// headings and the text for empty data are translated.
void DiagnosticsPanel::drawFacts()
{
    clearLayout(m_facts, true);
    QWidget *box = m_facts->parentWidget();
    const DeviceContext &device = DeviceContext::current();
    const QString uuid = device.systemGUID;
    // Null without a controller. The address rows are then still drawn, with empty values, so the
    // layout stays the same.
    const PublicIpDetector *address = m_vpn ? &m_vpn->publicAddress() : nullptr;
    const auto fact = [&](const QString &label, const QString &value) { m_facts->addWidget(diagnosticsRow(label, value, box)); };
    // "N/A" stands both while the version is being fetched and when the fetch brought none.
    fact(QStringLiteral("Core"), m_tunnelVersion.value_or(QStringLiteral("N/A")));
    fact(QStringLiteral("Bundle ID"), AppIdentity::bundleID());
    fact(QStringLiteral("Build Number"), AppIdentity::build());
    fact(QStringLiteral("Default App"), QString::fromLatin1(kDefaultAppId));
    fact(QStringLiteral("App"), AppIdentity::app());
    fact(QStringLiteral("Channel"), AppIdentity::channel());
    fact(QStringLiteral("Source"), AppIdentity::clipboardSource());
    fact(QStringLiteral("Device"), AppIdentity::device());
    fact(QStringLiteral("Native Device UUID"), uuid);
    fact(QStringLiteral("Native Device UUID md5"), md5Hex(std::optional<QString>(uuid)));
    m_facts->addSpacing(kFactGap);
    fact(QStringLiteral("IP"), address ? address->effectiveIp() : QString());
    fact(QStringLiteral("IP Source"), address ? sourceWithAge(address->ipSource(), address->ipSourceAt()) : QString());
    fact(QStringLiteral("ISP"), address ? address->effectiveIsp() : QString());
    fact(QStringLiteral("ISP Keyword"), address ? address->effectiveIspKeyword() : QString());
    fact(QStringLiteral("ISP Source"), address ? sourceWithAge(address->ispSource(), address->ispSourceAt()) : QString());
    fact(QStringLiteral("Detected Country"), localeModelOf(this).detectedCountry());
    fact(QStringLiteral("Country Source"),
         address ? sourceWithAge(address->countrySource(), address->countrySourceAt()) : QString());

    const Skin &skin = Skin::current();
    m_facts->addSpacing(kFactGap);
    m_facts->addWidget(sectionHeading(translate(QStringLiteral("clipboard_data"), QStringLiteral("Clipboard Data")),
                                      skin.textColour(), box));
    const QHash<QString, QString> &params = LaunchParams::values();
    if (params.isEmpty()) {
        QLabel *empty = plainLabel(translate(QStringLiteral("clipboard_data_empty"), QStringLiteral("-- No Data --")), box);
        empty->setObjectName(QStringLiteral("launchParamsEmpty"));
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(skin.textColour())));
        m_facts->addWidget(empty);
    } else {
        // A QHash has no stable order; sorting the keys keeps the rows from changing places.
        QStringList keys = params.keys();
        keys.sort();
        for (const QString &key : keys)
            fact(key, params.value(key));
    }
    m_facts->addSpacing(kFactGap);
    m_facts->addWidget(sectionHeading(translate(QStringLiteral("app_device_info"), QStringLiteral("Device Info Plugin")),
                                      skin.textColour(), box));
    for (auto it = device.rawInfo.constBegin(); it != device.rawInfo.constEnd(); ++it)
        fact(it.key(), it.value().toString());
}

// Draws the probe results first, then the lists whose rows can start a test: known hosts, needle
// pages, the channel's defaults and the built-in defaults. A host in several lists gets a row in
// each, all with the same busy state.
void DiagnosticsPanel::drawHostLists()
{
    clearLayout(m_hostLists, true);
    QWidget *box = m_hostLists->parentWidget();
    const Skin &skin = Skin::current();
    const QColor warning = skin.values().warningLabel;
    HostRegistry &registry = HostRegistry::instance();
    const auto heading = [&](const char *key, const char *fallback) {
        m_hostLists->addSpacing(kFactGap);
        m_hostLists->addWidget(sectionHeading(translate(QString::fromLatin1(key), QString::fromLatin1(fallback)),
                                              skin.accent(), box));
    };
    // Busy has two sources: a probed host is in the registry with status 0, while a page under
    // test is in m_urlsUnderTest, filled by runNeedleTest(). A host that was never probed has no
    // status and is idle.
    const auto busy = [&](const QString &host) {
        const std::optional<HostStatus> status = registry.hostStatusOf(host);
        return (status && status->status == 0) || m_urlsUnderTest.contains(host);
    };
    QPointer<DiagnosticsPanel> self(this);
    const std::function<void(const QString &)> hostTest = [self](const QString &host) {
        if (self)
            self->testListedHost(host);
    };
    // Passing the page selects the list way of runNeedleTest(), which leaves the form's field and
    // button alone.
    const std::function<void(const QString &)> pageTest = [self](const QString &page) {
        if (self)
            self->runNeedleTest(page);
    };
    const auto hosts = [&](const QStringList &list, const std::function<void(const QString &)> &test) {
        for (const QString &host : list)
            m_hostLists->addWidget(hostListRow(host, test, busy(host), {}, box));
    };

    heading("domain_result", "Domain Result");
    // Shows what the registry has recorded, so a host without a status has no row here even if it
    // is listed below.
    for (const auto &[host, status] : registry.hostStatus())
        m_hostLists->addWidget(hostStatusRow(host, status, box));
    heading("domain_list", "Domain List");
    hosts(registry.knownHosts(), hostTest);
    heading("needle_list", "Needle List");
    hosts(registry.needlePages(), pageTest);
    // The built-in channel defaults: only the "seo" channel has a list of its own.
    QMap<QString, QStringList> channels;
    if (const QStringList seo = channelHosts(QStringLiteral("seo")); !seo.isEmpty())
        channels.insert(QStringLiteral("seo"), seo);
    // Without a channel list the whole section is left out, heading included.
    if (!channels.isEmpty()) {
        heading("domain_list_channel_default", "Channel Default Domain List");
        // Names the channel this app runs as, which need not be the one whose hosts follow.
        QLabel *channel = plainLabel(translate(QStringLiteral("app_channel"),
                                               QStringLiteral("Channel ==> ") + AppIdentity::channel(),
                                               {{QStringLiteral("channel"), AppIdentity::channel()}}),
                                     box);
        channel->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(warning)));
        m_hostLists->addWidget(channel);
        for (auto it = channels.constBegin(); it != channels.constEnd(); ++it) {
            QLabel *name = plainLabel(it.key(), box);
            name->setFont(textFont(13, true));
            name->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(warning)));
            m_hostLists->addWidget(name);
            hosts(it.value(), hostTest);
        }
    }
    heading("domain_list_default", "Default Domain List");
    hosts(builtInHosts(), hostTest);
    heading("needle_list_default", "Default Needle List");
    hosts(builtInPages(), pageTest);
}

// Creates the timer on first use and reuses it afterwards. Calling this while it runs restarts the
// current interval.
void DiagnosticsPanel::startStatusRefresh()
{
    if (!m_statusRefresh) {
        m_statusRefresh = new QTimer(this);
        m_statusRefresh->setInterval(kStatusRefreshMs);
        connect(m_statusRefresh, &QTimer::timeout, this, [this] {
            // One entry with status 0 keeps the timer going: with statuses 200, 0 and 200 it runs
            // on, and once the 0 has changed this tick is the last.
            bool pending = false;
            for (const auto &entry : HostRegistry::instance().hostStatus())
                pending = pending || entry.second.status == 0;
            // Stopped before the redraw, so that redraw() sees an idle timer and can start it
            // again if a probe is pending by then. The redraw follows in either case, which puts
            // the final results on screen.
            if (!pending)
                m_statusRefresh->stop();
            redraw();
        });
    }
    m_statusRefresh->start();
}

bool DiagnosticsPanel::statusRefreshRunning() const { return m_statusRefresh && m_statusRefresh->isActive(); }

// Marks an action as running and plays the button's animation forward; null stands for the apply
// button's. The flag is set before the redraw, so anything drawn sees the new state. A panel that
// is not shown is left as it is.
void DiagnosticsPanel::beginPanelAction(ProgressController *animation)
{
    if (!shown())
        return;
    m_actionRunning = true;
    redraw();
    (animation ? animation : m_applyAnimation)->forward();
}

// The counterpart of beginPanelAction(), to be given the same animation: playing it in reverse
// brings the button back from wherever the forward run had got to.
void DiagnosticsPanel::endPanelAction(ProgressController *animation)
{
    if (!shown())
        return;
    m_actionRunning = false;
    redraw();
    (animation ? animation : m_applyAnimation)->reverse();
}

}  // namespace mirrow::app
