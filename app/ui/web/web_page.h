#pragma once

#include <QString>
#include <QWidget>

namespace mirrow::app {

// The page of the route "webPage": a web address shown inside the app. This platform's web-view component
// offers no embedded view, so the page shows a placeholder in its place: nothing is loaded, launched or
// logged, and the address is handed to no browser or view.
class WebPage : public QWidget {
    Q_OBJECT
public:
    explicit WebPage(QString initUrl, QWidget *parent = nullptr);

    const QString &initUrl() const { return m_initUrl; }
    // Whether the platform offered an embedded view (never on this platform).
    bool hasEmbeddedView() const { return m_embedded; }

private:
    QString m_initUrl;
    bool m_embedded = false;
};

}  // namespace mirrow::app
