#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class ApiClient;
class PreferencesStore;

// Who looks at the screen: the user's kind ("free" when none) and whether they administer the service.
struct TourViewer {
    QString kind = QStringLiteral("free");
    bool admin = false;
};

// Whether a received tour is for this install: its version bounds, its apps and its excluded channels.
class TourInstall {
public:
    virtual ~TourInstall() = default;
    virtual bool versionOutside(const std::optional<QString> &maximum, const std::optional<QString> &minimum) const = 0;
    virtual QString appId() const = 0;
    virtual bool channelMatches(const QString &pattern) const = 0;
};

// Who looks at the screen, in which language, and whether an ad dialog is over it (no tour starts over one).
class TourAudience {
public:
    virtual ~TourAudience() = default;
    virtual QString currentLanguage() const = 0;
    virtual TourViewer viewer() const = 0;
    virtual bool adDialogOpen() const = 0;
};

// Where the tours come from and where the seen marks are kept; either may be missing while the context's
// services start.
class TourSources {
public:
    virtual ~TourSources() = default;
    virtual std::shared_ptr<ApiClient> api() const = 0;
    virtual std::shared_ptr<PreferencesStore> preferences() const = 0;
    // A service link resolved as the web contents' links are (markup stripped, relative ones made absolute).
    virtual std::optional<QString> resolveLink(const QJsonValue &link) const = 0;
};

// The tours' pictures, through the image cache.
class TourPictures {
public:
    virtual ~TourPictures() = default;
    // Starts fetching a picture ahead; only while a screen is up to show it.
    virtual void precache(const QString &url) = 0;
    // A picture's bytes; none while it cannot be had.
    virtual QCoro::Task<std::optional<QByteArray>> fetchPicture(QString url) = 0;
};

// Everything the product tours take from outside them; built in app/startup/ alone. The references outlive
// every tour and load, so the struct is passed by value into the tasks that hold it.
struct TourDependencies {
    TourInstall &install;
    TourAudience &audience;
    TourSources &sources;
    TourPictures &pictures;
};

}  // namespace mirrow::app
