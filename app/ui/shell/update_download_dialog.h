#pragma once

#include <QColor>
#include <QWidget>
#include <chrono>

#include "vpn/update/update_dialogs.h"

class QLabel;
class QPushButton;

namespace mirrow::app {

class UpdateDownload;

// The progress ring: the share done as an 8 px arc in the skin's accent over a faint track, the whole
// percent in bold at its centre.
class PercentRing : public QWidget {
    Q_OBJECT
public:
    explicit PercentRing(QWidget *parent = nullptr);
    void setPercent(double percent);
    double percent() const { return m_percent; }
    // What the centre reads: "0%" … "100%".
    QString percentText() const;
    QColor arcColour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_percent = 0;
};

// The download dialog's content: the title, the ring, the reason of a failure, and the "popup_dismiss" and
// "web_download" text buttons. It downloads the installer package and hands it to the host; after a
// failure it shows the reason, opens the download page once and offers to close or to download from the
// web page, which is also offered once the download has taken longer than the page delay.
class UpdateDownloadDialog : public QWidget {
    Q_OBJECT
public:
    UpdateDownloadDialog(const QString &title, const QString &address, QWidget *parent = nullptr,
                         std::chrono::milliseconds pageDelay = std::chrono::seconds(30));

    UpdateDownload &download() { return *m_download; }
    PercentRing *ring() const { return m_ring; }

signals:
    // The "popup_dismiss" button: close with true.
    void closeRequested();

private:
    void rebuild();

    UpdateDownload *m_download;
    PercentRing *m_ring;
    QLabel *m_message;
    QPushButton *m_dismiss;
    QWidget *m_buttonGap;
    QPushButton *m_webDownload;
};

// The update check's download dialog: this dialog inside the kit's standard dialog, over the page.
UpdateDialogs &kitUpdateDialogs();

}  // namespace mirrow::app
