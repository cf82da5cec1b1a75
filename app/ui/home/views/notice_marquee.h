#pragma once

#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace mirrow::app {

// A line of text that scrolls to the left in a loop, with a blank gap between repetitions, when it is wider
// than the widget; a text that fits stands still. The scroll runs only while the widget is visible.
class NoticeMarquee : public QWidget {
    Q_OBJECT
public:
    // Speed of the scroll and the blank space between two repetitions.
    static constexpr qreal kPixelsPerSecond = 50;
    static constexpr int kGapPx = 100;

    explicit NoticeMarquee(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // Whether the scroll runs now.
    bool isScrolling() const;
    // How far the text has moved to the left, logical pixels.
    qreal offset() const { return m_offset; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int textWidth() const;
    void updateScroll();

    QString m_text;
    qreal m_offset = 0;
    QVariantAnimation *m_scroll;
};

}  // namespace mirrow::app
