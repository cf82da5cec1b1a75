#include "ask_guest_to_sign_in.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <qcoro/qcorotimer.h>

#include "core/guarded_scope.h"
#include "core/navigation/open_route.h"
#include "core/router/app_navigation.h"
#include "core/router/navigator.h"
#include "ui/home/guest_dialogs.h"

namespace mirrow::app {
namespace {

// Set while a dialog is showing or its answer is being acted on. It lives in the window the dialog shows
// in, so a window that goes away with its dialog unanswered does not leave it set.
QPointer<QObject> g_openMark;

// Clears the one-at-a-time mark on every way out.
struct OpenMark {
    explicit OpenMark(QWidget *window) : m_mark(new QObject(window)) { g_openMark = m_mark; }
    ~OpenMark() { delete m_mark.data(); }
    OpenMark(const OpenMark &) = delete;
    OpenMark &operator=(const OpenMark &) = delete;

private:
    QPointer<QObject> m_mark;
};

// The route a choice in the dialog opens: true is the sign-up, "login" and "code" are themselves.
QString chosenRoute(const QVariant &result)
{
    if (result.typeId() == QMetaType::Bool)
        return result.toBool() ? QStringLiteral("code") : QString();
    if (result.typeId() != QMetaType::QString)
        return {};
    const QString route = result.toString();
    return route == QLatin1String("login") || route == QLatin1String("code") ? route : QString();
}

// Closes `page` when it is still the top page of its navigator.
void closePage(QWidget *page)
{
    Navigator *navigator = Navigator::of(page);
    Route *top = navigator ? navigator->topPage() : nullptr;
    if (top && Route::of(page) == top)
        navigator->popPage();
}

}  // namespace

void askGuestToSignIn(QWidget *page)
{
    if (!page)
        return;
    QPointer<QWidget> target(page);
    QTimer::singleShot(0, page, [target] { detach(showAccountRequiredInPlace(target)); });
}

QCoro::Task<> showAccountRequiredInPlace(QWidget *page)
{
    if (g_openMark || !page)
        co_return;
    OpenMark mark(page->window());
    QElapsedTimer asked;
    asked.start();
    QPointer<QWidget> target(page);
    const AsyncResult<QVariant> closed = showAccountRequiredDialog(page);
    const QVariant result = co_await closed;

    const QString route = chosenRoute(result);
    if (!route.isEmpty()) {
        OpenRouteOptions options;
        options.replaceTop = !target.isNull();
        openRoute(route, target ? target.data() : rootNavigatorKey().currentContext(), options);
        co_return;
    }
    if (!target)
        co_return;
    const auto waited = std::chrono::milliseconds(asked.elapsed());
    if (waited < kGuestPageCloseDelay) {
        const std::chrono::milliseconds rest = kGuestPageCloseDelay - waited;
        auto pause = QCoro::sleepFor(rest);
        co_await pause;
    }
    if (target)
        closePage(target);
}

}  // namespace mirrow::app
