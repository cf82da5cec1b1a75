#pragma once

#include <QMargins>
#include <QScrollArea>

namespace mirrow::app {

class IconView;

// A vertical scroll view that shows a hint at its top edge while content is hidden above, and one at its
// bottom edge while content is hidden below. The hints let clicks through.
class ScrollHintView : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollHintView(QWidget *child, const QMargins &insets = {}, QWidget *parent = nullptr);

    // Nothing hidden above / below; both true until the first layout.
    bool atStart() const { return m_atStart; }
    bool atEnd() const { return m_atEnd; }
    QWidget *content() const { return m_content; }

    // As tall as the content (so a dialog takes only the room it needs), as wide as offered.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateHints();
    void placeHints();

    QWidget *m_content;
    IconView *m_up;
    IconView *m_down;
    bool m_atStart = true;
    bool m_atEnd = true;
};

}  // namespace mirrow::app
