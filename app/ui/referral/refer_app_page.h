#pragma once

#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace mirrow::app {

class PageFrame;

// The refer-the-app page (route "refer"): where to get the app for a phone, as a message, the download
// link's QR code, the link and a button that copies it. Built anew from the configuration and the
// language whenever the language changes.
class ReferAppPage : public QWidget {
    Q_OBJECT
public:
    explicit ReferAppPage(QWidget *parent = nullptr);

    QString link() const { return m_link; }
    // Null while there is no link.
    QPushButton *copyButton() const { return m_copy; }

private:
    void rebuild();

    PageFrame *m_frame;
    QVBoxLayout *m_panelColumn;
    QString m_link;
    QPushButton *m_copy = nullptr;
};

}  // namespace mirrow::app
