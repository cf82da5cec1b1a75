/*
 * Turns locations and route names into page specs and hands them to the root navigator and, for
 * routes inside a shell, to the navigator nested in it. Page navigations pass through run, which
 * applies one step at a time: a go or push step resolves the location, following redirects, builds
 * keyed specs, sets the stack and then emits navigated. The root navigator from createView must
 * exist first; before that a go is dropped and a push completes with an empty value. showPopup and
 * closePopup act at once, outside that queue.
 */
#include "router.h"

#include <QUrl>

#include "core/logs/app_log.h"
#include "core/logs/caught.h"
#include "route_extra_codec.h"

namespace mirrow::app {
namespace {

QString withQuery(QString location, const QVariantMap &queryParameters)
{
    if (queryParameters.isEmpty())
        return location;
    QList<QueryItem> items;
    // A QVariantMap iterates in key order, so the same parameters give the same text whatever
    // order they were added in: b=2 and a=1 become "?a=1&b=2".
    for (auto it = queryParameters.cbegin(); it != queryParameters.cend(); ++it)
        items.append({it.key(), it.value().toString()});
    return location + QLatin1Char('?') + encodeQuery(items);
}

// A route pattern with its ":name" segments replaced by their values.
QString fillPattern(const QString &pattern, const QVariantMap &pathParameters)
{
    QStringList segments = pattern.split(QLatin1Char('/'));
    // Encoding each value keeps a slash in it from adding a segment: "/item/:id" with the id "a/b"
    // becomes "/item/a%2Fb". A parameter without a value leaves its segment empty.
    for (QString &segment : segments)
        if (segment.startsWith(QLatin1Char(':')))
            segment = QString::fromLatin1(QUrl::toPercentEncoding(pathParameters.value(segment.mid(1)).toString()));
    return segments.join(QLatin1Char('/'));
}

// The key of a page of a go: the location part it was built for. The page the location names is built for
// the query and fragment too; a page below it only for its own path, so it stays while the pages above
// change.
QString pageKey(const RouteMatch &match, const RouteState &state, bool named)
{
    QString key = fillPattern(match.fullPath, state.pathParameters);
    if (!named)
        return key;
    if (!state.encodedQuery.isEmpty())
        key += QLatin1Char('?') + state.encodedQuery;
    if (!state.fragment.isEmpty())
        key += QLatin1Char('#') + state.fragment;
    return key;
}

// A page below the one a location names is at its own location: back to it, the current location is that
// page's and not the one of the page that covered it.
RouteState ownState(const RouteState &state, const QString &location)
{
    // The location alone does not tell which segments were parameters, so their values are carried
    // over from the full match.
    RouteState own = RouteState::forLocation(location, state.extra);
    own.pathParameters = state.pathParameters;
    return own;
}

}  // namespace

Router::Router(RouterConfig config, QObject *parent) : QObject(parent), m_config(std::move(config))
{
    // Page changes reach topChanged through this link, so the steps below emit only navigated.
    connect(this, &Router::navigated, this, &Router::topChanged);
}

Router::~Router() = default;

QWidget *Router::createView(QWidget *parent)
{
    // The pointer clears itself when the view is destroyed, so a later call builds a new navigator
    // and starts again at the initial location. While the view lives, a second call returns it and
    // ignores the parent passed in.
    if (!m_root) {
        m_root = new Navigator(this, m_config.navigatorKey, m_config.observers, parent);
        // Opening or closing a popup does not emit navigated, so popups need their own link to
        // topChanged.
        connect(m_root, &Navigator::popupsChanged, this, &Router::topChanged);
        // This has to follow the assignment of m_root, because applyGo does nothing without it.
        go(m_config.initialLocation);
    }
    return m_root;
}

Router *Router::of(const QWidget *context)
{
    Navigator *navigator = Navigator::of(context);
    return navigator ? navigator->router() : nullptr;
}

Router::Resolved Router::resolveOnce(const QString &location, const QVariant &extra) const
{
    Resolved out;
    out.state = RouteState::forLocation(location, extra);
    const LocationMatch match = matchLocation(m_config.routes, out.state.path);
    if (!match.found) {
        out.failed = true;
        out.state.error = QStringLiteral("no route for ") + out.state.path;
        return out;
    }
    out.matches = match.matches;
    out.state.pathParameters = match.pathParameters;
    // Searching from the last match backwards gives the state the name and pattern of the
    // innermost real route; shells are passed over.
    for (auto it = match.matches.crbegin(); it != match.matches.crend(); ++it) {
        if (!it->route->shell) {
            out.state.name = it->route->name;
            out.state.fullPath = it->fullPath;
            break;
        }
    }
    return out;
}

Router::Resolved Router::resolve(const QString &location, const QVariant &extra) const
{
    // Follows redirects until a location stays put. The seen list starts with the requested
    // location, so with a limit of 5 five redirects are followed and a sixth fails.
    QStringList seen{location};
    QString current = location;
    QWidget *context = m_root;
    for (;;) {
        Resolved resolved = resolveOnce(current, extra);
        std::optional<QString> next;
        // The global redirect is asked even when no route matched, so it can still send an unknown
        // location somewhere valid.
        if (m_config.redirect)
            next = m_config.redirect(context, resolved.state);
        // The routes' own redirects run only once the global one leaves the location alone and it
        // has matched. They are asked in match order, and the first that names another location
        // wins; that location then starts over with the global redirect.
        if ((!next || *next == current) && !resolved.failed) {
            next.reset();
            for (const RouteMatch &match : resolved.matches) {
                if (!match.route->redirect)
                    continue;
                // Each redirect sees the name and pattern of its own route, not those of the
                // innermost one that resolveOnce filled in.
                RouteState routeState = resolved.state;
                routeState.name = match.route->name;
                routeState.fullPath = match.fullPath;
                if (auto target = match.route->redirect(context, routeState); target && *target != current) {
                    next = target;
                    break;
                }
            }
        }
        if (!next || *next == current)
            return resolved;
        // Coming back to a location already visited fails at once: "/a" to "/b" to "/a" stops with
        // the text "redirect loop: /a => /b", and the failed state holds "/b".
        if (seen.contains(*next) || seen.size() > m_config.redirectLimit) {
            Resolved failed;
            failed.state = RouteState::forLocation(current, extra);
            failed.state.error = QStringLiteral("redirect loop: ") + seen.join(QStringLiteral(" => "));
            failed.failed = true;
            return failed;
        }
        seen.append(*next);
        current = *next;
    }
}

PageSpec Router::errorSpec(RouteState state, const QString &key)
{
    PageSpec spec;
    spec.key = key;
    spec.state = state;
    // The closure holds its own copies of the builder and the state, so the page can be built
    // after this call has returned.
    spec.build = [builder = m_config.errorBuilder, state](Route *) -> QWidget * {
        return builder ? builder(state) : nullptr;
    };
    return spec;
}

PageSpec Router::pageSpec(const RouteMatch &match, RouteState state, const QString &key)
{
    state.name = match.route->name;
    state.fullPath = match.fullPath;
    PageSpec spec;
    spec.key = key;
    spec.state = state;
    // A builder that throws and one that returns null both end at the error builder, which gets
    // the same state plus the reason. Catching here keeps one broken page from stopping the rest
    // of the navigation. Without an error builder the result is null.
    spec.build = [builder = match.route->builder, errorBuilder = m_config.errorBuilder, state](Route *) -> QWidget * {
        QWidget *page = nullptr;
        QString failure;
        try {
            page = builder(state);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            logCaught(QStringLiteral("Building a page"));
            failure = QStringLiteral("unknown error");
        }
        if (page || !errorBuilder)
            return page;
        RouteState failed = state;
        failed.error = failure.isEmpty() ? QStringLiteral("no page") : failure;
        return errorBuilder(failed);
    };
    return spec;
}

PageSpec Router::shellSpec(const RouteMatch &match, RouteState state, const QString &key)
{
    // A shell has no name of its own, so the name of the page inside it must not show up in its
    // state.
    state.name.clear();
    state.fullPath = match.fullPath;
    PageSpec spec;
    spec.key = key;
    spec.state = state;
    spec.build = [this, def = match.route](Route *route) -> QWidget * {
        auto *nested = new Navigator(this, def->navigatorKey, def->observers);
        // The nested navigator is recorded on the route because applyGo and applyPush fetch it
        // from there to fill it with pages. Without a shell builder the navigator itself serves as
        // the shell's widget.
        route->setNested(nested);
        return def->shellBuilder ? def->shellBuilder(nested) : nested;
    };
    return spec;
}

void Router::applyGo(const QString &location, const QVariant &extra)
{
    if (!m_root)
        return;
    const Resolved resolved = resolve(location, extra);
    if (resolved.failed) {
        // The error page replaces the whole stack, so no earlier page is left beneath it.
        m_root->setPages({errorSpec(resolved.state, QStringLiteral("error:") + location)});
        emit navigated();
        return;
    }
    // The last match with a builder is the page the location names. For "/store?x=1" with the
    // matches "/" and "/store", the store page gets the key "/store?x=1" and the full state, while
    // home gets the key and location "/".
    const RouteMatch *named = nullptr;
    for (const RouteMatch &match : resolved.matches)
        if (!match.route->shell && match.route->builder)
            named = &match;
    QList<PageSpec> rootPages;
    QList<PageSpec> shellPages;
    bool inShell = false;
    // Pages matched after a shell belong in its nested navigator; those before it, and the shell
    // itself, go on the root stack.
    for (const RouteMatch &match : resolved.matches) {
        if (match.route->shell) {
            inShell = true;
            rootPages.append(shellSpec(match, resolved.state, QStringLiteral("shell:") + match.fullPath));
        } else if (match.route->builder) {
            const bool isNamed = &match == named;
            const QString key = pageKey(match, resolved.state, isNamed);
            PageSpec spec = pageSpec(match, isNamed ? resolved.state : ownState(resolved.state, key), key);
            spec.readsExtra = isNamed;
            (inShell ? shellPages : rootPages).append(std::move(spec));
        }
    }
    // The root pages are set first, because a new shell has a nested navigator only after its page
    // has been built.
    m_root->setPages(rootPages);
    if (inShell)
        if (Route *shell = m_root->topPage(); shell && shell->nested())
            shell->nested()->setPages(shellPages);
    // Emitted after both stacks are set, so listeners that ask for the current route see the final
    // page.
    emit navigated();
}

void Router::applyPush(const QString &location, const QVariant &extra, const AsyncResult<QVariant> &result, bool replace)
{
    if (!m_root) {
        // Completing the result here keeps a caller from waiting for a page that will never open.
        AsyncResult<QVariant>(result).resolve(QVariant());
        return;
    }
    const Resolved resolved = resolve(location, extra);
    // A push that a redirect turns into the page on top adds nothing but a second copy of it, which would do
    // that page's work again: before the start is done every page lands on the splash, and a second splash
    // would run a second start, with a second consent dialog, under which the first stays when it is popped.
    if (!resolved.failed && resolved.state.location != location && currentRoute() &&
        currentRoute()->state().location == resolved.state.location) {
        AsyncResult<QVariant>(result).resolve(QVariant());
        return;
    }
    // The counter makes each key unique, so pushing "/store" twice gives two separate pages, say
    // "push:1" and "push:2", where go derives its keys from the location.
    const QString key = QStringLiteral("push:%1").arg(++m_pushes);
    PageSpec spec;
    const RouteMatch *shell = nullptr;
    if (resolved.failed) {
        spec = errorSpec(resolved.state, key);
    } else {
        const RouteMatch *leaf = nullptr;
        // Unlike go, a push adds just the innermost page and leaves out the other matched pages;
        // the shell is remembered to choose the navigator.
        for (const RouteMatch &match : resolved.matches) {
            if (match.route->shell)
                shell = &match;
            else if (match.route->builder)
                leaf = &match;
        }
        spec = leaf ? pageSpec(*leaf, resolved.state, key) : errorSpec(resolved.state, key);
        // Clearing the shell puts the error page on the root stack rather than inside a shell.
        if (!leaf)
            shell = nullptr;
    }
    // The result belongs to the page itself and not to a shell frame made for it below, so it is
    // the page's closing that answers the caller.
    spec.result = result;

    Route *top = m_root->topPage();
    if (shell && top && top->nested()) {
        replace ? top->nested()->replaceTopPage(spec) : top->nested()->pushPage(spec);
    } else if (shell) {
        // No shell on screen: the page comes with a shell of its own.
        PageSpec frame = shellSpec(*shell, resolved.state, key + QStringLiteral(":shell"));
        Route *route = replace ? m_root->replaceTopPage(frame) : m_root->pushPage(frame);
        if (route->nested())
            route->nested()->setPages({spec});
    } else {
        replace ? m_root->replaceTopPage(spec) : m_root->pushPage(spec);
    }
    emit navigated();
}

void Router::run(std::function<void()> step)
{
    // A step requested while another runs is only queued, and the outer loop picks it up. Applying
    // it at once would change the page stack in the middle of the outer step's work.
    m_queue.append(std::move(step));
    if (m_busy)
        return;
    m_busy = true;
    // A step may destroy the router, so the guard is checked before the queue or the busy flag is
    // touched again.
    QPointer<Router> self(this);
    while (self && !m_queue.isEmpty()) {
        // The step is taken out of the queue before it runs, since it may append further steps or
        // destroy the queue along with the router.
        const auto next = m_queue.takeFirst();
        try {
            next();
        } catch (const std::exception &error) {
            // A failed step is logged and the steps queued behind it still run.
            debugLog(QStringLiteral("Navigation failed: ") + QString::fromUtf8(error.what()));
        }
    }
    if (self)
        m_busy = false;
}

void Router::go(const QString &location, const QVariant &extra)
{
    // From outside a step this is applied before go returns; from within one, for example a page
    // being built, it is applied after the current step.
    run([this, location, extra] { applyGo(location, extra); });
}

void Router::goNamed(const QString &name, const QVariant &extra, const QVariantMap &pathParameters,
                     const QVariantMap &queryParameters)
{
    const QString location = namedLocation(name, pathParameters, queryParameters);
    // An unknown name "foo" becomes "/__unknown_route__/foo" and is resolved like any other
    // location, so the error page shows when no route matches it. The path and query parameters
    // are dropped in that case.
    go(location.isEmpty() ? QStringLiteral("/__unknown_route__/") + name : location, extra);
}

AsyncResult<QVariant> Router::push(const QString &location, const QVariant &extra)
{
    // Created before the step runs, so the caller gets something to wait on even when the push is
    // still queued.
    AsyncResult<QVariant> result;
    run([this, location, extra, result] { applyPush(location, extra, result, false); });
    return result;
}

AsyncResult<QVariant> Router::pushNamed(const QString &name, const QVariant &extra, const QVariantMap &pathParameters,
                                        const QVariantMap &queryParameters)
{
    const QString location = namedLocation(name, pathParameters, queryParameters);
    return push(location.isEmpty() ? QStringLiteral("/__unknown_route__/") + name : location, extra);
}

void Router::replace(const QString &location, const QVariant &extra)
{
    // The result passed here is a fresh one that no caller holds, as replace has nothing to report
    // back.
    run([this, location, extra] { applyPush(location, extra, AsyncResult<QVariant>(), true); });
}

void Router::replaceNamed(const QString &name, const QVariant &extra, const QVariantMap &pathParameters,
                          const QVariantMap &queryParameters)
{
    const QString location = namedLocation(name, pathParameters, queryParameters);
    replace(location.isEmpty() ? QStringLiteral("/__unknown_route__/") + name : location, extra);
}

bool Router::canPop() const
{
    if (!m_root)
        return false;
    // These tests follow the order in which pop looks for something to close: popups, then pages.
    // Steps still in the queue are not counted.
    if (!m_root->popups().isEmpty() || m_root->pages().size() > 1)
        return true;
    Route *top = m_root->topPage();
    return top && top->nested() && top->nested()->pages().size() > 1;
}

void Router::pop(const QVariant &result)
{
    run([this, result] {
        if (!m_root)
            return;
        if (!m_root->popups().isEmpty()) {
            // No navigated here, since the page stack is unchanged; popupsChanged tells the
            // listeners.
            m_root->closePopup(m_root->popups().last(), result);
            return;
        }
        Route *top = m_root->topPage();
        // The shell's inner stack goes first; when it has nothing to pop, the root stack is tried,
        // which can take the shell away as a whole.
        if (top && top->nested() && top->nested()->popPage(result)) {
            emit navigated();
            return;
        }
        if (m_root->popPage(result))
            emit navigated();
    });
}

QString Router::namedLocation(const QString &name, const QVariantMap &pathParameters,
                              const QVariantMap &queryParameters) const
{
    auto pattern = fullPathOfName(m_config.routes, name);
    if (!pattern)
        return QString();
    return withQuery(fillPattern(*pattern, pathParameters), queryParameters);
}

Route *Router::currentRoute() const
{
    if (!m_root)
        return nullptr;
    Route *top = m_root->topPage();
    // Looks one level into a shell. A shell without pages counts as the current route itself, and
    // popups are ignored.
    if (top && top->nested() && top->nested()->topPage())
        return top->nested()->topPage();
    return top;
}

QString Router::currentFullPath() const
{
    Route *route = currentRoute();
    return route ? route->state().fullPath : QString();
}

RouteState Router::currentState() const
{
    Route *route = currentRoute();
    return route ? route->state() : RouteState();
}

QWidget *Router::currentPage() const
{
    Route *route = currentRoute();
    return route ? route->widget() : nullptr;
}

RouteInformation Router::routeInformation() const
{
    const RouteState state = currentState();
    if (!m_config.extraCodec)
        return {state.location, state.extra};
    // An extra that cannot be encoded costs only the extra; the location is still reported.
    try {
        return {state.location, m_config.extraCodec->encode(state.extra)};
    } catch (const RouteExtraDecodeError &error) {
        debugLog(QStringLiteral("Route extra left out: ") + QString::fromUtf8(error.what()));
        return {state.location, QVariant()};
    }
}

void Router::restoreRouteInformation(const RouteInformation &information)
{
    if (!m_config.extraCodec) {
        go(information.location, information.state);
        return;
    }
    // A state that does not decode still restores its location, without the extra.
    QVariant extra;
    try {
        extra = m_config.extraCodec->decode(information.state);
    } catch (const RouteExtraDecodeError &error) {
        debugLog(QStringLiteral("Route extra not restored: ") + QString::fromUtf8(error.what()));
    }
    // Restoring goes through go, so redirects apply again and the restored page may differ from
    // the saved one.
    go(information.location, extra);
}

AsyncResult<QVariant> Router::showPopup(QWidget *content, const PopupOptions &options)
{
    if (!m_root) {
        // The content is handed over with the call: with no navigator to show it, it is deleted
        // here, and the caller must not use it afterwards.
        delete content;
        AsyncResult<QVariant> none;
        none.resolve(QVariant());
        return none;
    }
    Route *route = m_root->showPopup(content, options.name, options.barrierDismissible);
    return route->result();
}

void Router::closePopup(const QWidget *widget, const QVariant &result)
{
    Route *route = Route::of(widget);
    // A widget that sits on an ordinary page rather than in a popup is ignored, so this cannot
    // close a page.
    if (m_root && route && route->isPopup())
        m_root->closePopup(route, result);
}

}  // namespace mirrow::app
