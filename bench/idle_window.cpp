// The yardstick for memory and processor time at rest: a bare Qt Widgets window of the program's size that
// paints its background once and then waits, printing "idle window: ready" after its first frame.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class IdleWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        if (m_painted)
            return;
        m_painted = true;
        QTimer::singleShot(0, [] {
            std::fputs("idle window: ready\n", stdout);
            std::fflush(stdout);
        });
    }

private:
    bool m_painted = false;
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    IdleWindow window;
    window.setFixedSize(420, 720);
    window.show();
    return application.exec();
}
