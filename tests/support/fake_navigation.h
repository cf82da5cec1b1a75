#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "core/navigation/navigation.h"
#include "core/router/store_providers.h"

class QWidget;

namespace mirrow::test {

// A navigation whose neighbours are the test's: each answer below is the test's to set, the analytics
// events are recorded, and nothing reaches another part of the app. It acts for the view trees the test lends
// it to (lendTo) and for the calls without a page the test hands it to (navigation()). Unless the test hands
// in a screen and dialogs (the app's root view and the kit's, say) there is no screen and every dialog of a
// route action answers none at once.
class FakeNavigation final {
public:
    struct Event {
        QString name;
        QVariantMap parameters;
    };

    std::function<bool(QWidget *context)> isSignedIn = [](QWidget *) { return false; };
    std::function<void(QWidget *context)> signOut = [](QWidget *) {};
    std::function<QVariantMap()> sessionPlaceholders = [] { return QVariantMap(); };
    std::function<void(QWidget *context)> confirmAccountDeletion = [](QWidget *) {};
    std::function<void(QWidget *context)> runNetworkRepair = [](QWidget *) {};
    std::function<std::optional<QString>(const QString &key)> configValue = [](const QString &) {
        return std::optional<QString>();
    };
    std::function<std::optional<QString>(const QString &entry)> contactLink = [](const QString &) {
        return std::optional<QString>();
    };
    std::function<bool(const QString &host)> isServiceHost = [](const QString &) { return false; };
    std::function<bool()> nodeRegionMasking = [] { return false; };
    std::function<QString()> anonymousStartPage = [] { return QStringLiteral("login"); };
    std::function<bool(const QString &maximum, const QString &minimum)> isVersionOutside =
        [](const QString &, const QString &) { return false; };
    std::function<void(const QString &address)> linkNotOpened = [](const QString &) {};
    // None: this build has no backup-address panel.
    std::function<QWidget *()> backupDomainPanel;
    QList<Event> events;

    explicit FakeNavigation(app::RootView &root = app::noRootView(), app::DialogPresenter *dialogs = nullptr)
        : m_neighbours(*this),
          m_navigation(app::NavigationDependencies{root, dialogs ? *dialogs : m_neighbours, m_neighbours, m_neighbours,
                                                   m_neighbours, m_neighbours, m_neighbours, m_neighbours})
    {
    }
    FakeNavigation(const FakeNavigation &) = delete;
    FakeNavigation &operator=(const FakeNavigation &) = delete;

    // The program's session of the view tree a page sits in and its contact links take the place of the
    // test's: what a root view's navigation has.
    void lendProgramSession(const app::NavigationDependencies &program)
    {
        isSignedIn = [&session = program.session](QWidget *context) { return session.isSignedIn(context); };
        signOut = [&session = program.session](QWidget *context) { session.signOut(context); };
        sessionPlaceholders = [&session = program.session] { return session.secretPlaceholders(); };
        contactLink = [&config = program.config](const QString &entry) { return config.contactLink(entry); };
    }

    // Lends the navigation to the view tree under `root`, with the stores lent there.
    void lendTo(QWidget *root)
    {
        auto *providers = root->findChild<app::StoreProviders *>(QString(), Qt::FindDirectChildrenOnly);
        if (!providers)
            providers = new app::StoreProviders(root);
        providers->provideExisting<app::Navigation>(&m_navigation);
    }

    const app::Navigation *navigation() const { return &m_navigation; }

    QStringList eventNames() const
    {
        QStringList names;
        for (const Event &event : events)
            names.append(event.name);
        return names;
    }

private:
    // Answers navigation from the fake's entries.
    class Neighbours final : public app::NavigationSession,
                             public app::RouteActionRunners,
                             public app::NavigationConfig,
                             public app::AppLinkRules,
                             public app::NavigationViews,
                             public app::NavigationEvents,
                             public app::DialogPresenter {
    public:
        explicit Neighbours(FakeNavigation &fake) : m_fake(fake) {}

        bool isSignedIn(QWidget *context) const override { return m_fake.isSignedIn(context); }
        void signOut(QWidget *context) override { m_fake.signOut(context); }
        QVariantMap secretPlaceholders() const override { return m_fake.sessionPlaceholders(); }
        void confirmAccountDeletion(QWidget *context) override { m_fake.confirmAccountDeletion(context); }
        void runNetworkRepair(QWidget *context) override { m_fake.runNetworkRepair(context); }
        std::optional<QString> value(const QString &key) const override { return m_fake.configValue(key); }
        std::optional<QString> contactLink(const QString &entry) const override { return m_fake.contactLink(entry); }
        bool isServiceHost(const QString &host) const override { return m_fake.isServiceHost(host); }
        bool nodeRegionMasking() const override { return m_fake.nodeRegionMasking(); }
        QString anonymousStartPage() const override { return m_fake.anonymousStartPage(); }
        bool isVersionOutside(const QString &maximum, const QString &minimum) const override
        {
            return m_fake.isVersionOutside(maximum, minimum);
        }
        void linkNotOpened(const QString &address) override { m_fake.linkNotOpened(address); }
        bool hasBackupDomainPanel() const override { return bool(m_fake.backupDomainPanel); }
        QWidget *backupDomainPanel() override { return m_fake.backupDomainPanel(); }
        void logEvent(const QString &name, const QVariantMap &parameters) override
        {
            m_fake.events.append({name, parameters});
        }
        // No screen of the test's: every dialog answers none at once.
        AsyncResult<QVariant> show(QWidget *, const app::DialogRequest &) override
        {
            AsyncResult<QVariant> none;
            none.resolve(QVariant());
            return none;
        }

    private:
        FakeNavigation &m_fake;
    };

    Neighbours m_neighbours;
    app::Navigation m_navigation;
};

}  // namespace mirrow::test
