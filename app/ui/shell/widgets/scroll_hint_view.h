#pragma once

#include <QMargins>
#include <QScrollArea>

namespace mirrow::app {

class IconView;

// A vertical scroll view that shows a hint at its top edge while content is hidden above, and one at its
// bottom edge while content is hidden below. It scrolls only when its content is taller than the room it
// has: then the kit's scroll bar shows and the hints sit in strips of their own above and below the
// scrolled content, so they never cover it. The hints let clicks through.
class ScrollHintView : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollHintView(QWidget *child, const QMargins &insets = {}, QWidget *parent = nullptr);

    // Nothing hidden above / below; both true until the first layout.
    bool atStart() const { return m_atStart; }
    bool atEnd() const { return m_atEnd; }
    QWidget *content() const { return m_content; }
    // Whether the content is taller than the view, so it scrolls.
    bool scrolls() const { return m_scrolls; }
    // The height the content needs at `width`, insets included.
    int contentHeightFor(int width) const;

    // As tall as the content (so a dialog takes only the room it needs), as wide as offered.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutContent();
    void updateHints();
    void placeHints();

    QWidget *m_content;
    IconView *m_up;
    IconView *m_down;
    bool m_atStart = true;
    bool m_atEnd = true;
    bool m_scrolls = false;
    bool m_laying = false;
};

}  // namespace mirrow::app
