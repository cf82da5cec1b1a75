#pragma once

#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;

namespace mirrow::app {

struct SplashState;

// The page of "/init": the progress of the start-up stages and the error that stopped them. It starts
// the splash road once its first frame is drawn; the road opens the first real page, which replaces it.
class LoadingPage : public QWidget {
    Q_OBJECT
public:
    explicit LoadingPage(QWidget *parent = nullptr);
    ~LoadingPage() override;

    const SplashState &state() const { return *m_state; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    std::shared_ptr<SplashState> m_state;
    QProgressBar *m_bar = nullptr;
    QLabel *m_percent = nullptr;
    QLabel *m_error = nullptr;
    bool m_started = false;
};

}  // namespace mirrow::app
