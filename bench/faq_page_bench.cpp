// The FAQ and country pages, offscreen:
// "FaqFirstFrame" is the open page's first frame once 300 questions in 15 categories arrive (closed
// questions lay out no answer); "FaqPageOpen" opens the page over them; "CountrySearchKeystroke" types one more letter into the
// country list's search and repaints the filtered list; "FaqPageAtRest" is the processor share of the
// shown page while nothing happens. A frame well under 16 ms keeps the page smooth.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

#include "core/i18n/locale_model.h"
#include "cpu_share.h"
#include "ui/locale/country_page.h"
#include "ui/help/faq_page.h"
#include "ui/signup/phone_country_dialog.h"

using namespace mirrow::app;

namespace {

constexpr int kCategories = 15;
constexpr int kQuestionsPerCategory = 20;
constexpr int kAtRestMs = 2000;

void loadThreeHundredQuestions()
{
    QVariantMap categories;
    for (int c = 0; c < kCategories; ++c) {
        QVariantList items;
        for (int q = 0; q < kQuestionsPerCategory; ++q)
            items.append(QVariantMap{
                {QStringLiteral("title"), QStringLiteral("Question %1 of category %2?").arg(q).arg(c)},
                {QStringLiteral("body"), QStringLiteral("<p>An answer with <b>some</b> markup and a <a href=\"https://x.test\">link</a>.</p>").repeated(4)}});
        categories.insert(QStringLiteral("Category %1").arg(c), items);
    }
    LocaleModel &locale = LocaleModel::instance();
    locale.setFaqs(locale.language(), categories);
}

// The page is open; each round the FAQ arrives (the locale model tells its listeners, as a finished load
// does) and the page draws its first frame with it.
void FaqFirstFrame(benchmark::State &state)
{
    LocaleModel &locale = LocaleModel::instance();
    locale.setFaqs(locale.language(), {});
    FaqPage page{FaqPageArgs{}};
    page.resize(420, 720);
    page.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        locale.setFaqs(locale.language(), {});
        locale.notifyListeners();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        loadThreeHundredQuestions();
        locale.notifyListeners();
        QApplication::processEvents();
        benchmark::DoNotOptimize(page.grab());
    }
}
BENCHMARK(FaqFirstFrame)->Unit(benchmark::kMillisecond);

// Opening the page with the FAQ already loaded: its frame, bar and list together.
void FaqPageOpen(benchmark::State &state)
{
    loadThreeHundredQuestions();
    for (auto _ : state) {
        FaqPage page{FaqPageArgs{}};
        page.resize(420, 720);
        page.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(page.grab());
    }
}
BENCHMARK(FaqPageOpen)->Unit(benchmark::kMillisecond);

void CountrySearchKeystroke(benchmark::State &state)
{
    PhoneCountryDialog list(CountryPage::countryCodes(), QLocale(QLocale::English), nullptr, false);
    list.resize(380, 640);
    list.show();
    QApplication::processEvents();
    bool longer = false;
    for (auto _ : state) {
        list.searchField()->setText(longer ? QStringLiteral("an") : QStringLiteral("a"));
        longer = !longer;
        benchmark::DoNotOptimize(list.grab());
    }
}
BENCHMARK(CountrySearchKeystroke)->Unit(benchmark::kMillisecond);

void FaqPageAtRest(benchmark::State &state)
{
    loadThreeHundredQuestions();
    FaqPage page{FaqPageArgs{}};
    page.resize(420, 720);
    page.show();
    QApplication::processEvents();
    for (auto _ : state)
        state.counters["cpu_percent"] = mirrow::bench::cpuPercentWhileRunning(kAtRestMs);
}
BENCHMARK(FaqPageAtRest)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
