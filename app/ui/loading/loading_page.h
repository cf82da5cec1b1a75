#pragma once

#include <QWidget>
#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;

namespace mirrow::app {

class LoadingBar;
class PageFrame;
struct SplashState;

// Draws the loading page's logo and picture on a worker, for the page that the start builds next: its first
// frame then waits for no drawing of them on the UI thread.
QCoro::Task<> drawSplashPicturesAhead();

class SplashStarter;

// Tells a loading page never to start the splash road: the page the bootstrap shows while its stages run,
// since the road needs what those stages set up.
enum class SplashRoadStart { Never };

// The page of "/init" on the kit's page frame: the install source's logo, the progress of the start-up
// stages on a rounded bar with its percentage, the error that stopped them and the theme's loading
// picture. It starts the splash road once its first frame is drawn (unless told never to); the road opens
// the first real page, which replaces it.
class LoadingPage : public QWidget {
    Q_OBJECT
public:
    // The page of "/init": it starts `road` once its first frame is drawn.
    explicit LoadingPage(SplashStarter &road, QWidget *parent = nullptr);
    LoadingPage(QWidget *parent, SplashRoadStart never);
    ~LoadingPage() override;

    const SplashState &state() const { return *m_state; }
    PageFrame *frame() const { return m_frame; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    // Starts the splash road on the next turn of the event loop, once.
    void startRoadSoon();

    std::shared_ptr<SplashState> m_state;
    PageFrame *m_frame = nullptr;
    LoadingBar *m_bar = nullptr;
    QLabel *m_error = nullptr;
    // None when the road is never to start here.
    SplashStarter *m_road = nullptr;
    bool m_started = false;
};

}  // namespace mirrow::app
