#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace mirrow::app {

// The number of stages the loading page's bar counts: user status checked, legacy TLS support added,
// initial data loading begun, user status loaded, all initial requests finished, global mode set.
constexpr int kSplashStages = 6;

// What the loading page shows of the road: the stages completed and the error that stopped it. A plain
// object the page owns; the road holds it shared so a page that goes away mid-road is never touched.
struct SplashState {
    int step = 0;
    std::optional<QString> errorText;
    // False once the page is gone: the road's hooks then do nothing.
    bool mounted = true;
    // The page the road's dialogs appear over, and the view tree its stores come from.
    QPointer<QWidget> page;
    // Called after each change, for the page to show it.
    std::function<void()> changed;
};

// Adds one to the step while the page is mounted.
void advanceSplashStep(SplashState &state);
// Shows the error's text under the bar while the page is mounted.
void showSplashError(SplashState &state, const QString &text);
// The bar's fill: step / max(step, 6), so it is full after the sixth stage and stays full.
double splashProgress(int step);
// The percentage shown on the bar, rounded: "0%", "17%" … "100%".
QString splashProgressText(int step);

// What the loading page runs once its first frame is drawn: the splash road, which the composition root
// hands to the page (the road knows every layer; the page only shows its progress).
class SplashStarter {
public:
    virtual ~SplashStarter() = default;
    virtual void startSplash(std::shared_ptr<SplashState> state) = 0;
};

}  // namespace mirrow::app
