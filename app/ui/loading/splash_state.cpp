/*
 * Updates the splash's step and error, calling the page's hook after each change, and turns a step
 * into a fraction and a percentage.
 */
#include "splash_state.h"

#include <algorithm>
#include <cmath>

namespace mirrow::app {

void advanceSplashStep(SplashState &state)
{
    if (!state.mounted)
        return;
    ++state.step;
    if (state.changed)
        state.changed();
}

void showSplashError(SplashState &state, const QString &text)
{
    if (!state.mounted)
        return;
    state.errorText = text;
    if (state.changed)
        state.changed();
}

double splashProgress(int step)
{
    // A negative step counts as 0; step 2 gives 2 / 6, shown as "33%".
    const int clamped = std::max(step, 0);
    return double(clamped) / double(std::max(clamped, kSplashStages));
}

QString splashProgressText(int step)
{
    return QString::number(std::lround(splashProgress(step) * 100.0)) + QLatin1Char('%');
}

}  // namespace mirrow::app
