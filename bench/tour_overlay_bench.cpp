// The product tour's overlay over a 420 x 720 window, offscreen, its pictures already held as decoded
// full-window pictures. BM_TourStepChange: one step change (Next or Previous) and the repaint that shows
// it; its time per iteration is the aim's figure (at most 16 ms, one frame). BM_TourOpenIdle: an open tour
// for 2 s between key presses; counter "cpu_percent" is the process's processor time over wall time, near 0
// since the overlay runs no animation and no timer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <ctime>

#include "ui/shell/skin/skin.h"
#include "ui/tour/product_tour.h"

namespace {

using namespace mirrow::app;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray fullWindowPicture()
{
    QImage image(420, 720, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 420, 720);
    gradient.setColorAt(0, QColor(0x2e, 0x7d, 0x32));
    gradient.setColorAt(1, QColor(0x0d, 0x47, 0xa1));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every step's picture is the one full-window picture.
struct OnePicture final : TourPictures {
    void precache(const QString &) override {}
    QCoro::Task<std::optional<QByteArray>> fetchPicture(QString) override
    {
        static const QByteArray picture = fullWindowPicture();
        co_return picture;
    }
};

// An overlay of three steps over its own window, its pictures loaded.
struct OpenTour {
    OnePicture pictures;
    QWidget window;
    TourOverlay *overlay = nullptr;

    OpenTour()
    {
        setCurrentSkin(createSkin(QStringLiteral("mirrow")));
        window.resize(420, 720);
        window.show();
        QList<TourStep> steps;
        for (int i = 0; i < 3; ++i) {
            TourStep step;
            step.picture = QStringLiteral("step-%1").arg(i);
            step.layout = tourStepLayout({{"fit", "cover"}}, false);
            step.nextLabel = QStringLiteral("Next");
            step.showPrevious = i > 0;
            steps.append(step);
        }
        overlay = new TourOverlay(&window, steps, Qt::black, 0.8, pictures);
        spin(100);  // the pictures are decoded and held
    }
    ~OpenTour() { setCurrentSkin(nullptr); }
};

void BM_TourStepChange(benchmark::State &state)
{
    OpenTour tour;
    bool forward = true;
    for (auto _ : state) {
        if (tour.overlay->currentStep() == tour.overlay->stepCount() - 1)
            forward = false;
        else if (tour.overlay->currentStep() == 0)
            forward = true;
        forward ? tour.overlay->next() : tour.overlay->previous();
        tour.overlay->repaint();
    }
}

void BM_TourOpenIdle(benchmark::State &state)
{
    OpenTour tour;
    for (auto _ : state) {
        spin(300);
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        spin(2000);
        const double cpu = processCpuSeconds() - cpuBefore;
        state.counters["cpu_percent"] = 100.0 * cpu / (double(wall.elapsed()) / 1000.0);
    }
}

BENCHMARK(BM_TourStepChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TourOpenIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
