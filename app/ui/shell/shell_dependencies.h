#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace mirrow::app {

// Finds a working API host again and reloads the services; `keepApp` false also returns the app to its
// default app id and skin first. The page frame's host icons run it.
class HostReacquisition {
public:
    virtual ~HostReacquisition() = default;
    virtual void reacquireHost(QWidget *context, bool keepApp) = 0;
};

// Shows the server-defined product tour of a page ("home", "nodes") once, when one is configured.
class TourRequests {
public:
    virtual ~TourRequests() = default;
    virtual void showProductTour(const QString &page) = 0;
};

// The logo of a site as base64 text, or the empty text when there is none, it failed or took longer than
// 3 s; `done` runs exactly once.
class SiteLogos {
public:
    virtual ~SiteLogos() = default;
    virtual void fetchSiteLogo(const QString &domain, std::function<void(const QString &logo)> done) = 0;
};

// What the kit and the pages built from it start in the parts of the app above them; built in app/startup/
// alone. The root view holds it: the pages that need a part of it are given that part when they are built,
// and the kit's own widgets, built in every page, read it from the view tree they are in.
struct ShellDependencies {
    HostReacquisition &hosts;
    TourRequests &tours;
    SiteLogos &logos;
};

// The shell as the root of a view tree lends it with its stores (StoreProviders): the root view's, or a test's.
class LentShell final : public QObject {
    Q_OBJECT
public:
    explicit LentShell(const ShellDependencies &dependencies, QObject *parent = nullptr)
        : QObject(parent), m_dependencies(dependencies)
    {
    }
    const ShellDependencies &dependencies() const { return m_dependencies; }

private:
    ShellDependencies m_dependencies;
};

// The shell lent to the view tree that holds `widget`; none outside one (a widget not yet placed, a test that
// builds a widget on its own).
const ShellDependencies *shellOf(const QWidget *widget);

}  // namespace mirrow::app
