/*
 * Builds the country settings page: a switch to follow the detected country, and a row that opens
 * a searchable list while the choice is manual. The country values live in the locale model;
 * handlers write there and refresh() copies them into the widgets, both after a handler's own work
 * and when the model signals a change. setAutomatic() either uses a country already detected or
 * starts lookUpCountry(), whose result arrives through the model's signal, not as a return value.
 * The page itself keeps m_lookingUp, which drives the spinner and stops a second lookup from
 * starting beside the first.
 */
#include "country_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/service_locator.h"
#include "ui/shell/dialogs/app_dialog.h"
#include "ui/shell/dialogs/dialog_icons.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/bottom_sheet.h"
#include "ui/shell/widgets/icon_view.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/page_frame.h"
#include "ui/shell/widgets/progress_spinner.h"
#include "ui/shell/widgets/toggle_switch.h"
#include "ui/signup/phone_country_dialog.h"
#include "vpn/public_ip/public_ip_detector.h"
#include "vpn/vpn_controller.h"

namespace mirrow::app {
namespace {

const QColor kWarningTitle = QColor::fromRgba(0xFFFBC02D);

// The coroutine is started without anyone waiting for it, so it holds the page through a QPointer,
// which reads null once the page is gone; then no dialog is built.
QCoro::Task<> showTunnelUpDialog(QPointer<QWidget> context)
{
    if (!context)
        co_return;
    AppDialogConfig config;
    config.icon = infoIcon();
    config.title = translate(QStringLiteral("country_fetch_failed"));
    config.titleColor = kWarningTitle;
    config.paragraphs = {translate(QStringLiteral("country_vpn_connected"))};
    co_await showAppDialog(context, std::move(config));
}

// Without a ready controller the task completes at once, which the page treats like a lookup that
// found nothing.
QCoro::Task<> lookUpPublicCountry()
{
    auto &locator = ServiceLocator::instance();
    if (locator.isReady<VpnController>())
        co_await locator.get<VpnController>()->publicAddress().refreshPublicCountry();
}

}  // namespace

CountryPage::Services CountryPage::Services::fromLocator()
{
    Services services;
    services.tunnelUp = [] {
        // isReady() is tested first, so get() is reached only for a ready controller. Until then
        // the tunnel counts as down and setAutomatic() goes ahead.
        auto &locator = ServiceLocator::instance();
        return locator.isReady<VpnController>() && locator.get<VpnController>()->tunneled();
    };
    services.refreshPublicCountry = [] { return lookUpPublicCountry(); };
    return services;
}

QStringList CountryPage::countryCodes()
{
    // Starts at 1 because territory 0 is QLocale's "any territory"; the last one is included.
    // Germany, for example, gives "DE" and is stored as "de". The size test comes first, so at(0)
    // and at(1) are never read from an empty code. The order is the enum's, not sorted here.
    QStringList codes;
    for (int territory = 1; territory <= int(QLocale::LastTerritory); ++territory) {
        const QString code = QLocale::territoryToCode(QLocale::Territory(territory));
        // Two letters only: the list offers countries, not regions such as "419" (Latin America).
        if (code.size() == 2 && code.at(0).isLetter() && code.at(1).isLetter())
            codes.append(code.toLower());
    }
    codes.removeDuplicates();
    return codes;
}

// refresh() uses the labels, switch, row, chevron and spinner without null checks, so it may run
// only after they all exist. That is why the model is connected and the first refresh() made at
// the very end.
CountryPage::CountryPage(Services services, QWidget *parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("CountryPage"));
    const Skin &skin = Skin::current();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    // Holds declarations without a selector. Each row wraps them in its own, because a bare sheet
    // would also give the border and fill to the child widgets.
    const QString rowSheet = QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;")
                                 .arg(cssColour(skin.values().tileFill), cssColour(kDividerColour));

    auto *switchRow = new QFrame(body);
    switchRow->setObjectName(QStringLiteral("countryAutomaticRow"));
    switchRow->setMinimumHeight(52);
    switchRow->setStyleSheet(QStringLiteral("#countryAutomaticRow { %1 }").arg(rowSheet));
    auto *switchLayout = new QHBoxLayout(switchRow);
    switchLayout->setContentsMargins(16, 0, 16, 0);
    m_switchLabel = plainLabel(switchRow);
    m_switchLabel->setFont(textFont(16));
    m_switchLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColour(skin.textColour())));
    switchLayout->addWidget(m_switchLabel, 1);
    m_automatic = new ToggleSwitch(switchRow);
    m_automatic->setObjectName(QStringLiteral("countryAutomatic"));
    switchLayout->addWidget(m_automatic);
    // Clicks only: the flag is the locale model's, and the page shows it again after each change.
    connect(m_automatic, &ToggleSwitch::clicked, this, [this](bool on) { setAutomatic(on); });
    column->addWidget(switchRow);

    m_row = new QPushButton(body);
    m_row->setObjectName(QStringLiteral("countryRow"));
    // A QPushButton takes its size hint from its own text, which is empty here, not from the
    // layout inside it. The minimum of 64, less the margins of 8 above and 8 below, leaves 48 for
    // the two text lines.
    m_row->setMinimumHeight(64);
    m_row->setStyleSheet(QStringLiteral("QPushButton { %1 }").arg(rowSheet));
    auto *rowLayout = new QHBoxLayout(m_row);
    rowLayout->setContentsMargins(16, 8, 12, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = plainLabel(m_row);
    m_title->setFont(textFont(16));
    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(cssColour(skin.textColour())));
    texts->addWidget(m_title);
    m_name = plainLabel(m_row);
    m_name->setObjectName(QStringLiteral("countryName"));
    m_name->setFont(textFont(13));
    m_name->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(cssColour(kMaterialGrey)));
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    nameLine->addWidget(m_name);
    m_spinner = new ProgressSpinner(2, skin.accent(), 12, m_row);
    m_spinner->setObjectName(QStringLiteral("countryLookup"));
    m_spinner->hide();
    nameLine->addWidget(m_spinner);
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    rowLayout->addLayout(texts, 1);
    m_chevron = new IconView(icons::kChevronRight, 24, skin.textColour(), m_row);
    rowLayout->addWidget(m_chevron);
    connect(m_row, &QPushButton::clicked, this, &CountryPage::openCountryList);
    column->addWidget(m_row);
    column->addStretch(1);

    PageFrameConfig config;
    config.body = body;
    config.titleText = translate(QStringLiteral("country_title"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *frame = new PageFrame(std::move(config), this);
    layout->addWidget(frame);
    // A detection that ends while the page is open, a pick and a language switch all show at once.
    connect(&localeModelOf(this), &Listenable::changed, this, [this, frame] {
        // The frame was given the title as finished text, so a language switch has to set it
        // again. The label is found by its object name, and the step is skipped if there is none.
        if (auto *title = frame->findChild<QLabel *>(QStringLiteral("appBarTitle")))
            title->setText(translate(QStringLiteral("country_title")));
        refresh();
    });
    refresh();
}

// Reads the model and never writes to it, so it can be called at any time, also after a refused
// change, to put the switch back to what the model says.
void CountryPage::refresh()
{
    LocaleModel &locale = localeModelOf(this);
    const bool automatic = locale.countryAutomatic();
    m_switchLabel->setText(translate(QStringLiteral("country_set_automatically")));
    m_automatic->setAccessibleName(m_switchLabel->text());
    m_automatic->setChecked(automatic);
    m_title->setText(translateFirst({QStringLiteral("setting_country"), QStringLiteral("menu_country")}));
    m_name->setText(locale.countryDisplayName(locale.localeOf()));
    // While the country follows the detected one, the row only tells it.
    m_row->setEnabled(!automatic);
    m_row->setCursor(automatic ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_chevron->setVisible(!automatic);
    // The lookup tells its end through the locale model only when it found a country; the spinner
    // follows the lookup itself.
    m_spinner->setVisible(m_lookingUp && automatic);
}

QCoro::Task<> CountryPage::lookUpCountry()
{
    QPointer<CountryPage> self(this);
    // Set before refresh() so the spinner appears at once; it also makes setAutomatic() start no
    // further lookup until it is cleared below.
    m_lookingUp = true;
    refresh();
    try {
        // The call and the wait are both inside the try, so a throw from either still reaches the
        // code that clears m_lookingUp.
        QCoro::Task<> lookup = m_services.refreshPublicCountry();
        co_await lookup;
    } catch (...) {
        // A failed lookup is one that found nothing: the country stays as it was.
    }
    // The page can be destroyed during the wait. Its members and refresh() may be touched only
    // after this check.
    if (!self)
        co_return;
    m_lookingUp = false;
    refresh();
}

void CountryPage::setAutomatic(bool automatic)
{
    LocaleModel &locale = localeModelOf(this);
    if (!automatic) {
        locale.setCountryAutomatic(false);
        refresh();
        return;
    }
    if (m_services.tunnelUp && m_services.tunnelUp()) {
        // Through the tunnel the public address is the node's: the switch stays off.
        refresh();
        detach(showTunnelUpDialog(this));
        return;
    }
    // The flag must be on before lookUpCountry() runs, since its refresh() shows the spinner only
    // while the model says automatic.
    locale.setCountryAutomatic(true);
    // With "de" already detected, "de" becomes the chosen country now and no lookup starts. Only
    // an empty value leads to a lookup, and not while one is still running.
    if (!locale.detectedCountry().isEmpty())
        locale.setChosenCountry(locale.detectedCountry());
    else if (m_services.refreshPublicCountry && !m_lookingUp)
        detach(lookUpCountry());
    refresh();
}

void CountryPage::openCountryList()
{
    // The row is disabled in this mode, but the method is public and can be called without a
    // click.
    if (localeModelOf(this).countryAutomatic())
        return;
    auto *sheet = new PhoneCountryDialog(countryCodes(), localeModelOf(this).localeOf(), nullptr, false);
    sheet->setObjectName(QStringLiteral("countrySheet"));
    QPointer<CountryPage> self(this);
    // The code is lower-cased to the form countryCodes() uses. There is no refresh() here because
    // the model's change signal brings it.
    connect(sheet, &PhoneCountryDialog::countryChosen, this, [self](const QString &code) {
        if (self)
            localeModelOf(self).setChosenCountry(code.toLower());
    });
    DialogOptions options;
    options.name = QStringLiteral("countrySheet");
    // Outside a window the sheet is not shown and is gone at once.
    QPointer<PhoneCountryDialog> shown(sheet);
    showBottomSheet(this, sheet, options);
    if (shown)
        shown->searchField()->setFocus();
}

}  // namespace mirrow::app
