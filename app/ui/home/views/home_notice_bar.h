#pragma once

#include <QString>
#include <QWidget>

class QWidget;

namespace mirrow::app {

class NoticeMarquee;

// The notice bar of the product skin: the configured notice scrolling in a 42 px bar; a click opens the
// configured notice link.
class HomeNoticeBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeightPx = 42;

    explicit HomeNoticeBar(const QString &text, QWidget *parent = nullptr);

    NoticeMarquee *marquee() const { return m_marquee; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    NoticeMarquee *m_marquee;
};

// The bar for the remote configuration's "home_notice_bar"; null when that value is absent or empty. A tap
// opens "home_notice_bar_link".
QWidget *homeNoticeBar(QWidget *parent = nullptr);

}  // namespace mirrow::app
