// The yardstick of the benchmarks: a bare Qt Widgets window of the program's size that paints its
// background. By default it ends right after its first frame ("bare window: first frame"), the start-up
// benchmark's pair; with --stay it prints "bare window: ready" after its first frame and waits, the
// yardstick for memory and processor time at rest.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

class BareWindow final : public QWidget {
public:
    explicit BareWindow(bool stay) : m_stay(stay) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        if (m_painted)
            return;
        m_painted = true;
        // After this paint has reached the window, the same way the program's hook ends.
        QTimer::singleShot(0, [stay = m_stay] {
            std::fputs(stay ? "bare window: ready\n" : "bare window: first frame\n", stdout);
            std::fflush(stdout);
            if (!stay)
                ::_exit(0);
        });
    }

private:
    const bool m_stay;
    bool m_painted = false;
};

}  // namespace

int main(int argc, char **argv)
{
    bool stay = false;
    for (int i = 1; i < argc; ++i)
        stay = stay || std::strcmp(argv[i], "--stay") == 0;
    QApplication application(argc, argv);
    BareWindow window(stay);
    window.setFixedSize(420, 720);
    window.show();
    return application.exec();
}
