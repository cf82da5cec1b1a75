#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace mirrow::app {

class UpdateDownload;

// The progress ring: the share done as an arc in the palette's accent colour, the whole percent inside.
class PercentRing : public QWidget {
    Q_OBJECT
public:
    explicit PercentRing(QWidget *parent = nullptr);
    void setPercent(double percent);
    double percent() const { return m_percent; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_percent = 0;
};

// Downloads the installer package with a progress ring and hands it to the host; after a failure it shows
// the reason, opens the download page once and offers to close or to download from the web page, which is
// also offered once the download has taken longer than the page delay.
class UpdateDownloadDialog : public QWidget {
    Q_OBJECT
public:
    UpdateDownloadDialog(const QString &title, const QString &address, QWidget *parent = nullptr);

    UpdateDownload &download() { return *m_download; }

signals:
    // The "popup_dismiss" button: close with true.
    void closeRequested();

private:
    void rebuild();

    UpdateDownload *m_download;
    PercentRing *m_ring;
    QLabel *m_message;
    QPushButton *m_dismiss;
    QPushButton *m_webDownload;
};

// Makes the update check show this dialog as a popup of the root page.
void registerUpdateDialogs();

}  // namespace mirrow::app
