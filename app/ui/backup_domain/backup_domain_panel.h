#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "ui/posters/poster_image.h"

class QLabel;
class QPushButton;

namespace mirrow::app {

class QrCodeView;

// The file the card is saved as; a second save replaces the first.
inline constexpr const char *kBackupQrFileName = "mirrow_backup_qr_code.png";
// The service's official website, shown when the remote configuration names no backup address and the
// deployment setting "links/officialSite" names no other.
inline constexpr const char *kDefaultOfficialSite = "https://www.mirrowvpn.com";

// The backup address: the remote configuration's "backup_domain", else the official website.
QString backupDomainAddress();

// Saves the card that `key` names into the Pictures folder as `fileName` and tells the user over
// `context`: `successMessage`, or "image_save_fail_msg" when there is no folder, no picture or the
// write fails. True when the file was written.
bool saveBackupQrImage(QWidget *context, const CaptureKey &key, const QString &fileName, const QString &successMessage);

// Runs `action` and drops whatever it throws.
void runIgnoringErrors(const std::function<void()> &action);

// The content of the "backupDomain" dialog: a white card with the app's name, the backup address as a QR
// code (or as text when it does not fit one) and a note, and a button that saves the card as a picture and
// closes the dialog. It keeps nothing between openings.
class BackupDomainPanel : public QWidget {
    Q_OBJECT
public:
    explicit BackupDomainPanel(QWidget *parent = nullptr);

    const QString &address() const { return m_address; }
    QWidget *card() const { return m_card; }
    // None when the address fits no QR code.
    QrCodeView *qrCode() const { return m_qr; }
    QPushButton *saveButton() const { return m_save; }

    // The button's press: saves the card, logs "save_backup_domain" and closes the dialog.
    void saveCard();

signals:
    // The save has ended (`saved` when the file was written); the dialog is closing.
    void saveFinished(bool saved);

private:
    QString m_address;
    CaptureKey m_captureKey;
    QWidget *m_card = nullptr;
    QrCodeView *m_qr = nullptr;
    QPushButton *m_save = nullptr;
};

}  // namespace mirrow::app
