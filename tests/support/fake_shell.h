#pragma once

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "core/router/store_providers.h"
#include "ui/root_app.h"
#include "ui/shell/shell_dependencies.h"

namespace mirrow::test {

// The shell in a test's hands: every host reacquisition and tour request is recorded and starts nothing; a
// logo request is answered with none at once, or held for the test to answer while `holdLogos` is set.
class FakeShell final : public app::HostReacquisition, public app::TourRequests, public app::SiteLogos {
public:
    // Each reacquisition's `keepApp`.
    QList<bool> reacquisitions;
    QStringList tours;
    bool holdLogos = false;
    // The held requests by domain.
    QHash<QString, std::function<void(const QString &)>> heldLogos;

    void reacquireHost(QWidget *, bool keepApp) override { reacquisitions.append(keepApp); }
    void showProductTour(const QString &page) override { tours.append(page); }
    void fetchSiteLogo(const QString &domain, std::function<void(const QString &)> done) override
    {
        if (holdLogos)
            heldLogos.insert(domain, std::move(done));
        else
            done(QString());
    }

    app::ShellDependencies dependencies() { return app::ShellDependencies{*this, *this, *this}; }
};

// A view tree's root that lends the fake's shell, for kit widgets built outside a root view.
class FakeShellRoot final : public QWidget {
public:
    explicit FakeShellRoot(FakeShell &shell) : m_shell(shell.dependencies())
    {
        (new app::StoreProviders(this))->provideExisting<app::LentShell>(&m_shell);
    }

private:
    app::LentShell m_shell;
};

// The root view's dependencies `given` with `shell` in place of theirs.
inline app::RootDependencies withShell(const app::RootDependencies &given, app::ShellDependencies shell)
{
    return app::RootDependencies{given.session, given.nodes,          given.navigation,
                                 shell,         given.identitySwitch, given.pages,
                                 given.store};
}

}  // namespace mirrow::test
