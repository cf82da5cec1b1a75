// The yardstick for the program's start: a bare Qt Widgets window of the program's size that ends right
// after its first frame is painted.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

class FirstFrameWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        if (m_painted)
            return;
        m_painted = true;
        // After this paint has reached the window, the same way the program's hook ends.
        QTimer::singleShot(0, [] {
            std::fputs("bare window: first frame\n", stdout);
            std::fflush(stdout);
            ::_exit(0);
        });
    }

private:
    bool m_painted = false;
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    FirstFrameWindow window;
    window.setFixedSize(420, 720);
    window.show();
    return application.exec();
}
