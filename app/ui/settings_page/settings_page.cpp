/*
 * Draws the settings menu, whose rows open other pages by route name. rebuild() is the single
 * place that creates rows: it empties the column and fills it from the controller, the locale
 * model and the remote configuration. The constructor builds the frame and the column, subscribes
 * rebuild() to both models and then calls it once, so a change of mode or language leads to a full
 * redraw and no row has to be updated singly. The free functions supply what the rows need:
 * whether the country is offered, and the name and colour of the routing mode.
 */
#include "settings_page.h"

#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "ui/settings_page/routing_mode_page.h"
#include "ui/shell/shell_dependencies.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/tree_navigation.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/menu_rows.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/scroll_hint_view.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

}  // namespace

// Both sides are put in upper case: "de|FR" becomes the set DE and FR, and the country "fr" is
// found in it. Splitting an empty text gives one empty code, which equals an unknown country.
// Codes are compared whole and are not trimmed.
bool countrySettingHidden(const QString &hiddenList, const QString &chosenCountry)
{
    const QStringList codes = hiddenList.toUpper().split(QLatin1Char('|'));
    const QSet<QString> hidden(codes.begin(), codes.end());
    return hidden.contains(QStringLiteral("ALL")) || hidden.contains(chosenCountry.toUpper());
}

QColor routeScopeColour(const QString &scope, const Skin &skin)
{
    // The cast on a pointer gives null for any other skin, so this is a plain test of the type.
    const bool alias = dynamic_cast<const AliasSkin *>(&skin) != nullptr;
    if (scope == QLatin1String("global"))
        return QColor::fromRgba(alias ? 0xFFF8B500 : 0xFFF76525);
    // Every scope other than "global" ends here, an empty one included. The numbers are in the
    // order alpha, red, green, blue, and the leading FF makes the colour opaque.
    return QColor::fromRgba(alias ? 0xFFEB363A : 0xFF0EBA6C);
}

QString routeModeName(const VpnController &controller)
{
    const QString key = controller.routeModeKey();
    // Starts from the key itself, so a mode that is missing from the catalogue is still looked up
    // under its own key.
    QString base = key;
    for (const RouteModeEntry &entry : controller.routeModeCatalogue())
        if (entry.key == key)
            base = routeModeTitleBase(entry);
    return translate(base + QStringLiteral("_mode"));
}

SettingsPage::SettingsPage(std::shared_ptr<VpnController> controller, TourRequests &tours, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller))
{
    setObjectName(QStringLiteral("settingsPage"));
    tours.showProductTour(QStringLiteral("setting"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(0);
    m_frame = new PageFrame({.body = new ScrollHintView(content), .titleText = translate(QStringLiteral("setting_title"))}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // The subscription lives as long as the page: a mode changed elsewhere shows at once.
    connect(m_controller.get(), &Listenable::changed, this, &SettingsPage::rebuild);
    // A language switch changes every text on the page, so it needs the same full redraw as a
    // change of mode.
    connect(&LocaleModel::instance(), &Listenable::changed, this, &SettingsPage::rebuild);
    // Comes last because rebuild() uses m_frame and m_column without testing them.
    rebuild();
}

void SettingsPage::rebuild()
{
    // The frame got its title as a finished text when it was built, so after a language switch the
    // label has to be found by its object name and set again. If no such label exists, the title
    // is left as it is.
    if (auto *title = m_frame->findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setText(translate(QStringLiteral("setting_title")));
    clearLayout(m_column, true);
    const LocaleModel &locale = LocaleModel::instance();
    // Turns a route name into a tap handler. The name is copied into the handler, while the
    // navigator's context is looked up at the tap, so the handler does not hold on to a context
    // from the time of drawing.
    const auto open = [](const char *route) {
        return [name = QString::fromLatin1(route)] { openRoute(name, rootNavigatorKey().currentContext()); };
    };
    const auto row = [](const char *name, MenuRowConfig config) {
        auto *widget = new MenuRow(std::move(config));
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    // Captures by reference, which is fine because it is used only within this call; the tap
    // handlers, which live longer, hold their own copies.
    const auto card = [&](QWidget *only) {
        m_column->addWidget(new MenuGroupCard({only}));
        m_column->addSpacing(12);
    };

    // The mode's name goes in its scope colour; the row's own colour stays the skin's.
    auto *mode = new QWidget;
    mode->setObjectName(QStringLiteral("settingRoutingMode"));
    auto *modeColumn = new QVBoxLayout(mode);
    modeColumn->setContentsMargins(0, 0, 0, 0);
    modeColumn->setSpacing(0);
    MenuRowConfig routing;
    routing.title = translate(QStringLiteral("setting_routing_mode"));
    routing.onTap = open("routingMode");
    modeColumn->addWidget(row("settingRoutingModeRow", std::move(routing)));
    QLabel *modeName = plainLabel(routeModeName(*m_controller));
    modeName->setObjectName(QStringLiteral("settingRoutingModeName"));
    // Keeps the colour on the label as a value that can be read back; in the style sheet below it
    // is merely part of a text.
    modeName->setProperty("colour", routeScopeColour(m_controller->routeScope(), Skin::current()));
    modeName->setStyleSheet(QStringLiteral("color: %1; padding: 0 16px 10px 16px;")
                                .arg(routeScopeColour(m_controller->routeScope(), Skin::current()).name(QColor::HexArgb)));
    modeColumn->addWidget(modeName);
    card(mode);

    MenuRowConfig language;
    language.title = translateFirst({QStringLiteral("setting_language"), QStringLiteral("menu_language")});
    // The language code serves as a translation key, so the value shown is that language's name in
    // the current texts.
    language.value = translate(locale.language());
    language.onTap = open("languages");
    MenuRow *languageRow = row("settingLanguage", std::move(language));
    card(languageRow);

    // The test uses the country the user chose, whereas the row shows the name belonging to the
    // locale in effect.
    if (!countrySettingHidden(RemoteConfig::instance().text(QStringLiteral("country_setting_hidden")), locale.chosenCountry())) {
        MenuRowConfig country;
        country.title = translateFirst({QStringLiteral("setting_country"), QStringLiteral("menu_country")});
        country.value = locale.countryDisplayName(locale.localeOf());
        country.onTap = open("country");
        card(row("settingCountry", std::move(country)));
    }

    MenuRowConfig devices;
    devices.title = translate(QStringLiteral("device_list"));
    // This row carries no value, only a title and the route it opens.
    devices.onTap = open("unbind");
    card(row("settingDevices", std::move(devices)));
    // Keeps the cards together at the top when the page is taller than they are.
    m_column->addStretch(1);
}

}  // namespace mirrow::app
