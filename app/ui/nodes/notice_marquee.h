#pragma once

#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace mirrow::app {

// A one-line notice that scrolls horizontally in a loop while its text is wider than the bar, and stands
// still (using no CPU) while it fits or the bar is hidden. A click reports `tapped`.
class NodesNoticeMarquee : public QWidget {
    Q_OBJECT
public:
    explicit NodesNoticeMarquee(QWidget *parent = nullptr);
    ~NodesNoticeMarquee() override;

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    bool scrolling() const;
    QVariantAnimation *animation() const { return m_scroll; }

    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void restart();
    int textWidth() const;

    QString m_text;
    QVariantAnimation *m_scroll = nullptr;
    int m_offset = 0;
};

}  // namespace mirrow::app
