#pragma once

#include <QWidget>

namespace mirrow::app {

class NoticeMarquee;

// The nodes page's notice: a translucent 42 px bar whose one-line text scrolls while it is wider than the
// bar. A click reports `tapped`.
class NodesNoticeBar : public QWidget {
    Q_OBJECT
public:
    explicit NodesNoticeBar(QWidget *parent = nullptr);

    void setText(const QString &text);
    NoticeMarquee *marquee() const { return m_marquee; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NoticeMarquee *m_marquee;
};

}  // namespace mirrow::app
