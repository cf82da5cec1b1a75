#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "core/navigation/root_view.h"

namespace mirrow::test {

// A screen a test puts up and takes down: records the dialogs, routes and trips home it is asked for, and
// answers every dialog at once with `answer`.
class FakeRootView final : public app::RootView {
public:
    std::function<bool()> up = [] { return true; };
    bool signedIn = false;
    QVariant answer;
    QList<app::DialogRequest> dialogs;
    QStringList routes;
    int homes = 0;
    app::Router *shownRouter = nullptr;
    // The navigation of the screen's view tree.
    const app::Navigation *shownNavigation = nullptr;

    bool isUp() const override { return up(); }
    bool isSignedIn() const override { return up() && signedIn; }
    AsyncResult<QVariant> showDialog(const app::DialogRequest &request) override
    {
        AsyncResult<QVariant> result;
        if (!up()) {
            result.resolve(QVariant());
            return result;
        }
        dialogs.append(request);
        result.resolve(answer);
        return result;
    }
    void openRoute(const QString &route, const app::OpenRouteOptions &) override
    {
        if (up())
            routes.append(route);
    }
    void goHome() override
    {
        if (up())
            ++homes;
    }
    app::Router *router() const override { return up() ? shownRouter : nullptr; }
    const app::Navigation *navigation() const override { return up() ? shownNavigation : nullptr; }
};

}  // namespace mirrow::test
