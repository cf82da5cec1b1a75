#pragma once

#include <QPointer>
#include <QWidget>

#include "async/async_result.h"
#include "ui/shell/dialogs/dialog_layer.h"

class QPropertyAnimation;

namespace mirrow::app {

// A panel across the whole width of the window that rises from its bottom edge, its upper corners rounded,
// with a grip on top; it holds one content widget at its own height (at most most of the window's).
class BottomSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 20;

    explicit BottomSheet(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // Where the sheet rests in a layer of `area`'s size: at the bottom, full width.
    QRect restingGeometry(const QSize &area) const;
    // Whether it has finished rising.
    bool risen() const;

    // Takes its place in the layer it was shown in, rising from below once; the layer lays out nothing.
    void attachToLayer(QWidget *layer);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place(bool rise);

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_layer;
    QPropertyAnimation *m_rise = nullptr;
};

// Shows `content` in a bottom sheet over the page of `context` as a modal layer (a tap above it or Esc
// dismisses it unless `options` says otherwise); completes as showDialogLayer does, with the value the
// layer is closed with. closeDialogLayer on the content or any control inside it closes the sheet.
AsyncResult<QVariant> showBottomSheet(QWidget *context, QWidget *content, const DialogOptions &options = {});

}  // namespace mirrow::app
