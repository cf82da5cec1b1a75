#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <optional>

namespace mirrow::app {

class ProgressSpinner;

// The progress of a page's action, 0 to 1, that an AsyncButton follows. The page owns it and runs it
// forward when its action starts and in reverse when the action ends.
class ProgressController : public QVariantAnimation {
    Q_OBJECT
public:
    // Forms give the run 3 s, so the button shrinks in 0.45 s.
    explicit ProgressController(int durationMs = 3000, QObject *parent = nullptr);

    qreal progress() const { return currentValue().toReal(); }
    void forward();
    void reverse();
    // Jumps to a value without running (tests, restored state).
    void setProgress(qreal value);
};

// Replaces the skin's look of an AsyncButton in every focus state.
struct AsyncButtonDecoration {
    QColor fill;
    QColor border = Qt::transparent;
    qreal borderWidth = 0;
    int radius = 8;
};

// The full-width action button of forms: it shrinks to a spinner while the page's action runs.
class AsyncButton : public QAbstractButton {
    Q_OBJECT
public:
    AsyncButton(const QString &label, ProgressController *progress, QWidget *parent = nullptr);

    void setFontSize(int pixelSize);
    void setDecoration(const std::optional<AsyncButtonDecoration> &decoration);
    void setLabelColour(const QColor &colour);

    // The width for a progress value: 400 px at 0, 50 px from 0.15 on, linear between.
    static qreal widthFor(qreal progress);
    qreal currentWidth() const { return m_width; }
    // The label shows while the button is wider than 75 px; the spinner otherwise.
    bool showsLabel() const { return labelFits(m_width); }
    static bool labelFits(qreal width);
    ProgressSpinner *spinner() const { return m_spinner; }
    // Where the label is drawn, and its lines there as drawn: at most two, the last ending in an ellipsis
    // when the label needs more.
    QRectF labelBox() const;
    QStringList labelLines() const;
    QFont labelFont() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow(qreal progress);
    void refreshSpinner();

    QPointer<ProgressController> m_progress;
    ProgressSpinner *m_spinner;
    qreal m_width;
    int m_fontSize = 20;
    std::optional<AsyncButtonDecoration> m_decoration;
    QColor m_labelColour;
};

}  // namespace mirrow::app
