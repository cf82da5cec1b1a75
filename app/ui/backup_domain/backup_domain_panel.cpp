/*
 * Builds a white card that carries the backup address and lets the user save a picture of it. The
 * address is settled once, when the panel is constructed, and the card shows it as a QR code or as
 * plain text. The constructor also binds the capture key to the card; a press on the button later
 * takes the picture through that key. The save then reports its result by signal and closes the
 * dialog, in that order.
 */
#include "backup_domain_panel.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/deployment_settings.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/logs/caught.h"
#include "ui/shell/dialogs/dialog_layer.h"
#include "ui/shell/skin/button_styles.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/qr_code_view.h"

namespace mirrow::app {
namespace {

constexpr int kBackupNameSize = 20;
constexpr int kBackupTextSize = 16;
constexpr int kBackupButtonTextSize = 20;
constexpr int kBackupQrSide = 187;
constexpr int kBackupCardRadius = 8;
constexpr int kBackupCardPadding = 16;

// The colour comes from the caller and the background is transparent, so the card's white shows
// through instead of a skin colour.
QLabel *cardText(const QString &text, int size, const QColor &colour, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(textFont(size, true));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColour(colour)));
    return label;
}

}  // namespace

// Each source is trimmed before it is tested, so a configured value of "  " counts as unset and
// the next source is asked.
QString backupDomainAddress()
{
    const QString configured = RemoteConfig::instance().text(QStringLiteral("backup_domain")).trimmed();
    if (!configured.isEmpty())
        return configured;
    // The constant goes in here and is tested for again below, because a setting that is present
    // but blank would trim to nothing and leave the card without an address.
    const QString site =
        DeploymentSettings::text(QStringLiteral("links/officialSite"), QString::fromLatin1(kDefaultOfficialSite)).trimmed();
    return site.isEmpty() ? QString::fromLatin1(kDefaultOfficialSite) : site;
}

bool saveBackupQrImage(QWidget *context, const CaptureKey &key, const QString &fileName, const QString &successMessage)
{
    // The caller learns whether a result came back; the result itself is dropped.
    return savePosterImage(context, key, fileName, successMessage).has_value();
}

// A throw ends the action where it happens, so its later steps do not run. Work the action
// detached is not waited for.
void runIgnoringErrors(const std::function<void()> &action)
{
    try {
        action();
    } catch (...) {
        // The exception is not passed along, so this call has to stay inside the handler, where
        // the current exception can still be reached.
        logCaught(QStringLiteral("Saving the backup address"));
    }
}

BackupDomainPanel::BackupDomainPanel(QWidget *parent) : QWidget(parent), m_address(backupDomainAddress())
{
    setObjectName(QStringLiteral("backupDomainPanel"));
    const Skin &skin = Skin::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The layout's minimum becomes the panel's minimum, so a small dialog cannot squeeze the card
    // below its contents.
    column->setSizeConstraint(QLayout::SetMinimumSize);

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("backupDomainCard"));
    // The selector names this one object, which keeps the white background and the rounding from
    // spreading to the labels inside.
    m_card->setStyleSheet(QStringLiteral("#backupDomainCard { background: #ffffff; border-radius: %1px; }").arg(kBackupCardRadius));
    // The key names the card and not the panel, so the save button stays out of the picture.
    m_captureKey.bind(m_card);
    auto *cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(kBackupCardPadding, kBackupCardPadding, kBackupCardPadding, kBackupCardPadding);
    cardColumn->setSpacing(10);

    QLabel *name = cardText(LocaleModel::instance().appDisplayName(), kBackupNameSize, skin.accent(), m_card);
    name->setObjectName(QStringLiteral("backupDomainAppName"));
    cardColumn->addWidget(name);
    QLabel *heading = cardText(translate(QStringLiteral("backup_domain")), kBackupTextSize, Qt::black, m_card);
    heading->setObjectName(QStringLiteral("backupDomainHeading"));
    cardColumn->addWidget(heading);

    // Whether the address fits is known once the view has been built. If it does not, the view is
    // deleted again and m_qr stays null, which qrCode() passes on to callers.
    auto *qr = new QrCodeView(m_address, kBackupQrSide, m_card);
    if (qr->encoded()) {
        m_qr = qr;
        m_qr->setObjectName(QStringLiteral("backupDomainQr"));
        // A QR code holds no readable text, so screen readers are given the address itself.
        m_qr->setAccessibleName(m_address);
        cardColumn->addWidget(m_qr, 0, Qt::AlignHCenter);
    } else {
        // Too long for a QR code: the address itself, so it can still be copied down.
        delete qr;
        QLabel *address = cardText(m_address, kBackupTextSize, Qt::black, m_card);
        address->setObjectName(QStringLiteral("backupDomainAddress"));
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
        cardColumn->addWidget(address);
    }

    QLabel *note = cardText(translate(QStringLiteral("backup_domain_desc")), kBackupTextSize, Qt::black, m_card);
    note->setObjectName(QStringLiteral("backupDomainNote"));
    cardColumn->addWidget(note);
    column->addWidget(m_card);

    m_save = new QPushButton(translate(QStringLiteral("share_action_code_save")), this);
    m_save->setObjectName(QStringLiteral("backupDomainSave"));
    m_save->setAccessibleName(m_save->text());
    applyButtonStyle(m_save, ButtonStyleName::Wide);
    m_save->setFont(textFont(kBackupButtonTextSize, true));
    m_save->setMinimumHeight(50);
    m_save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, &BackupDomainPanel::saveCard);
}

void BackupDomainPanel::saveCard()
{
    runIgnoringErrors([this] {
        const QString fileName = QString::fromLatin1(kBackupQrFileName);
        const QString message =
            translate(QStringLiteral("backup_domain_qr_saved"), std::nullopt, {{QStringLiteral("file"), savedPlace(fileName)}});
        // The panel may be gone by the time the save returns, so members and signals are used
        // after it only behind this pointer.
        const QPointer<BackupDomainPanel> self(this);
        const bool saved = saveBackupQrImage(this, m_captureKey, fileName, message);
        // Logged for a failed save too, and before the check below, since it needs nothing from
        // the panel.
        detach(logAnalyticsEvent(QStringLiteral("save_backup_domain")));
        if (!self)
            return;
        // Sent before the dialog is closed, so that listeners hear the result while the panel
        // still stands.
        emit saveFinished(saved);
        // Success or not, the dialog has done its work; its snack bar lives on the window.
        closeDialogLayer(this);
    });
}

}  // namespace mirrow::app
